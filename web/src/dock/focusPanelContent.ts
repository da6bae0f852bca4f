import type { DockviewApi } from 'dockview';
import { focusHome, focusIsNowhere } from '../ui/focusHome';

/**
 * Once a panel brought to the front has drawn (two frames), the keyboard goes into it unless the
 * panel placed it there itself (the conversation's terminal, the source-control tabs): a focus
 * left in a tab that was just hidden would otherwise fall to the page's body.
 */
export function focusPanelContent(api: DockviewApi, type: string): void {
  window.requestAnimationFrame(() =>
    window.requestAnimationFrame(() => {
      const element = api.panels.find((panel) => panel.api.component === type)?.view.content.element;
      if (!element?.isConnected) return;
      const active = document.activeElement;
      if (!focusIsNowhere() && active !== null && element.contains(active)) return;
      focusHome(element);
    }),
  );
}
