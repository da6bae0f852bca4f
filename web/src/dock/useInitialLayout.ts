// The root's one read of the stored layouts at start. The dock is mounted only once it has
// settled, successfully or not, so that it is built knowing its initial layout.
import { useEffect, useState } from 'react';
import { backendApi } from '../bridge/backendApi';
import { DEFAULT_PRESET_NAME, readInitialLayout } from './layoutPresets';
import { droppingFailure } from '../lib/failures';

export interface InitialLayoutState {
  ready: boolean;
  initialLayout: unknown;
  activePreset: string;
  setActivePreset: (name: string) => void;
}

export function useInitialLayout(): InitialLayoutState {
  const [ready, setReady] = useState(false);
  const [initialLayout, setInitialLayout] = useState<unknown>(undefined);
  const [activePreset, setActivePreset] = useState(DEFAULT_PRESET_NAME);

  useEffect(() => {
    let live = true;
    // A failed read starts the default layout under the name "default"; nothing is shown.
    droppingFailure(
      backendApi.getLayouts().then((record) => {
        if (!live) return;
        const initial = readInitialLayout(record);
        setActivePreset(initial.activePreset);
        setInitialLayout(initial.layout);
      }),
    ).finally(() => {
      if (live) setReady(true);
    });
    return () => {
      live = false;
    };
  }, []);

  return { ready, initialLayout, activePreset, setActivePreset };
}
