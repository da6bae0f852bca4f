// The settings view: the user's preferences by category, with search, modified marks, the theme
// applied at once, and every change saved as it is made. Toggled by "vorn:show-settings".
import { useEffect, useRef, useState } from 'react';
import { windowEvents } from '../lib/windowEvents';
import { useAgentStore } from '../stores/agentStore';
import { ModalFrame } from '../ui/dialogs/ModalFrame';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import { SettingRow } from './SettingRow';
import { SettingsCategoryNav } from './SettingsCategoryNav';
import { matchingSettings, sectionId, SETTINGS_CATEGORIES, type SettingsCategory } from './settingsModel';
import { useSettingsPreferences } from './useSettingsPreferences';

export const LOAD_NOTICE = 'Using defaults — could not load saved preferences.';
export { SAVE_FAILED } from './useSettingsPreferences';
const SECTION_HIGHLIGHT_MS = 500;
const NARROW_WINDOW_PX = 600;

export function SettingsModal() {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    const toggle = () =>
      setOpen((wasOpen) => {
        if (!wasOpen) useAgentStore.getState().setCommandPaletteOpen(false);
        return !wasOpen;
      });
    return windowEvents.showSettings.listen(toggle);
  }, []);

  if (!open) return null;
  return <SettingsPanel onClose={() => setOpen(false)} />;
}

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const update = () => setWidth(window.innerWidth);
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, []);
  return width;
}

function SettingsPanel({ onClose }: { onClose: () => void }) {
  const panelRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<SettingsCategory>('Appearance');
  const [highlighted, setHighlighted] = useState<SettingsCategory | null>(null);
  const wide = useWindowWidth() >= NARROW_WINDOW_PX;

  useModalKeys(onClose, panelRef);

  useEffect(() => searchRef.current?.focus(), []);
  const { preferences, notice, change, resetAll } = useSettingsPreferences();

  useEffect(() => {
    if (highlighted === null) return;
    const timer = window.setTimeout(() => setHighlighted(null), SECTION_HIGHLIGHT_MS);
    return () => window.clearTimeout(timer);
  }, [highlighted]);

  const selectCategory = (category: SettingsCategory) => {
    setSelected(category);
    setHighlighted(category);
    document.getElementById(sectionId(category))?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  };

  const matches = matchingSettings(search);
  const categories = SETTINGS_CATEGORIES.filter((category) => matches.some((setting) => setting.category === category));

  return (
    <ModalFrame
      titleId="settings-title"
      title="Settings"
      onDismiss={onClose}
      panelRef={panelRef}
      look="banded"
      widthClass="flex h-[min(600px,85vh)] w-[min(760px,92vw)] flex-col overflow-hidden"
    >
      <div className="border-b border-border px-5 py-2">
        <input
          ref={searchRef}
          type="text"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          placeholder="Search settings..."
          aria-label="Search settings"
          className="w-full rounded-md border border-border bg-bg-1 px-2.5 py-1.5 text-[13px] text-text-0 outline-none focus:border-accent"
        />
        {notice && (
          <p role="status" className="mt-2 text-[12px] text-status-error">
            {LOAD_NOTICE}
          </p>
        )}
      </div>
      <div className="flex min-h-0 flex-1">
        {wide && (
          <SettingsCategoryNav
            categories={categories}
            preferences={preferences}
            selected={selected}
            onSelect={selectCategory}
          />
        )}
        <div className="min-w-0 flex-1 overflow-y-auto px-5 py-3">
          {categories.length === 0 && <p className="py-6 text-center text-[13px] text-text-3">No matching settings</p>}
          {preferences !== null &&
            categories.map((category) => (
              <section
                key={category}
                id={sectionId(category)}
                className={`mb-4 rounded-md transition-colors ${highlighted === category ? 'bg-bg-1' : ''}`}
              >
                <h3 className="mb-1 font-body text-[12px] font-medium tracking-[0.08em] text-text-3 uppercase">
                  {category}
                </h3>
                {matches
                  .filter((setting) => setting.category === category)
                  .map((setting) => (
                    <SettingRow
                      key={setting.id}
                      setting={setting}
                      preferences={preferences}
                      onChange={(value) => change(setting, value)}
                    />
                  ))}
              </section>
            ))}
        </div>
      </div>
      <div className="flex justify-end border-t border-border px-5 py-2.5">
        <button
          type="button"
          onClick={resetAll}
          className="rounded-md border border-border px-3 py-1.5 text-[13px] text-text-1 hover:bg-bg-2"
        >
          Reset all to defaults
        </button>
      </div>
    </ModalFrame>
  );
}
