// The settings view's preferences: read once when the view opens (the defaults, with a notice,
// when they cannot be read), and saved as each setting changes.
import { useCallback, useEffect, useState } from 'react';
import { backendApi } from '../bridge/backendApi';
import { applyFontSize } from '../lib/fontSize';
import { applyTheme, DEFAULT_THEME_ID, resolveThemeId } from '../lib/theme';
import { showToast } from '../stores/toastStore';
import type { Preferences } from '../types/records';
import { saveAllPreferences, saveSetting } from './preferenceSaves';
import { DEFAULT_PREFERENCES, settingValue, withSetting, type SettingDefinition } from './settingsModel';

export const SAVE_FAILED = 'Could not save — changes may not persist';

export function useSettingsPreferences() {
  const [preferences, setPreferences] = useState<Preferences | null>(null);
  const [notice, setNotice] = useState(false);

  useEffect(() => {
    let active = true;
    backendApi.getPreferences().then(
      (stored) => {
        if (!active) return;
        const theme = resolveThemeId(settingValue(stored, ['theme']));
        applyTheme(theme);
        setPreferences(withSetting(stored, ['theme'], theme));
        setNotice(false);
      },
      () => {
        if (!active) return;
        setPreferences({ ...DEFAULT_PREFERENCES });
        setNotice(true);
      },
    );
    return () => {
      active = false;
    };
  }, []);

  const change = useCallback((setting: SettingDefinition, value: unknown) => {
    setPreferences((current) => withSetting(current, setting.path, value));
    saveSetting(setting.path, value).catch(() => showToast(SAVE_FAILED, 'error'));
  }, []);

  const resetAll = () => {
    applyTheme(DEFAULT_THEME_ID);
    applyFontSize(DEFAULT_PREFERENCES.fontSize);
    setPreferences({ ...DEFAULT_PREFERENCES });
    setNotice(false);
    saveAllPreferences({ ...DEFAULT_PREFERENCES }).catch(() => showToast(SAVE_FAILED, 'error'));
  };

  return { preferences, notice, change, resetAll };
}
