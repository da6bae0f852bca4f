// The settings view: the user's preferences by category, with search, modified marks, the theme
// applied at once, and every change saved as it is made. Toggled by "vorn:show-settings".
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { backendApi } from '../bridge/backendApi';
import { windowEvents } from '../lib/windowEvents';
import { applyTheme, DEFAULT_THEME_ID, resolveThemeId, THEMES } from '../lib/theme';
import { applyFontSize } from '../lib/fontSize';
import { setDefaultAgentType } from '../stores/agentActions';
import { useAgentStore } from '../stores/agentStore';
import { showToast } from '../stores/toastStore';
import type { Preferences } from '../types/records';
import { ModalFrame } from '../ui/dialogs/ModalFrame';
import { useModalKeys } from '../ui/dialogs/useModalKeys';
import { Select } from '../ui/menus/Select';
import { saveAllPreferences, saveSetting } from './preferenceSaves';
import {
  DEFAULT_PREFERENCES,
  fontSizeFrom,
  fontSizeInRange,
  isModified,
  matchingSettings,
  sectionId,
  settingValue,
  SETTING_DEFINITIONS,
  SETTINGS_CATEGORIES,
  withSetting,
  type SettingDefinition,
  type SettingsCategory,
} from './settingsModel';

export const LOAD_NOTICE = 'Using defaults — could not load saved preferences.';
export const SAVE_FAILED = 'Could not save — changes may not persist';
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
  const [preferences, setPreferences] = useState<Preferences | null>(null);
  const [notice, setNotice] = useState(false);
  const [selected, setSelected] = useState<SettingsCategory>('Appearance');
  const [highlighted, setHighlighted] = useState<SettingsCategory | null>(null);
  const wide = useWindowWidth() >= NARROW_WINDOW_PX;

  useModalKeys(onClose, panelRef);

  useEffect(() => {
    let active = true;
    searchRef.current?.focus();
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

  useEffect(() => {
    if (highlighted === null) return;
    const timer = window.setTimeout(() => setHighlighted(null), SECTION_HIGHLIGHT_MS);
    return () => window.clearTimeout(timer);
  }, [highlighted]);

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
          <nav aria-label="Settings categories" className="w-[170px] shrink-0 border-r border-border py-2">
            {categories.map((category) => {
              const modified =
                preferences !== null &&
                SETTING_DEFINITIONS.some(
                  (setting) => setting.category === category && isModified(preferences, setting),
                );
              return (
                <button
                  key={category}
                  type="button"
                  aria-current={selected === category ? 'true' : undefined}
                  onClick={() => selectCategory(category)}
                  className={`flex w-full items-center gap-2 px-4 py-1.5 text-left text-[13px] ${
                    selected === category ? 'bg-bg-2 text-text-0' : 'text-text-2 hover:bg-bg-1 hover:text-text-1'
                  }`}
                >
                  <span className="flex-1">{category}</span>
                  {modified && <ModifiedDot />}
                </button>
              );
            })}
          </nav>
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

function ModifiedDot() {
  return <span aria-label="Modified" title="Modified" className="inline-block size-1.5 rounded-full bg-accent" />;
}

export function SettingRow({
  setting,
  preferences,
  onChange,
}: {
  setting: SettingDefinition;
  preferences: Preferences;
  onChange: (value: unknown) => void;
}) {
  const controlId = `setting-${setting.id}`;
  return (
    <div className="flex items-start justify-between gap-4 border-b border-border/50 py-2.5 last:border-b-0">
      <div className="min-w-0">
        <label htmlFor={controlId} className="flex items-center gap-2 text-[13px] text-text-0">
          {setting.label}
          {isModified(preferences, setting) && <ModifiedDot />}
        </label>
        <p className="mt-0.5 text-[12px] text-text-3">{setting.description}</p>
      </div>
      <div className="shrink-0">
        <SettingControl
          id={controlId}
          setting={setting}
          value={settingValue(preferences, setting.path)}
          onChange={onChange}
        />
      </div>
    </div>
  );
}

function SettingControl({
  id,
  setting,
  value,
  onChange,
}: {
  id: string;
  setting: SettingDefinition;
  value: unknown;
  onChange: (value: unknown) => void;
}) {
  const inputClass =
    'rounded-md border border-border bg-bg-1 px-2 py-1 text-[13px] text-text-0 outline-none focus:border-accent';
  switch (setting.control) {
    case 'fontSize':
      return <FontSizeBox id={id} value={value} onChange={onChange} className={`${inputClass} w-20`} />;
    case 'theme':
      return <ThemeCards id={id} current={resolveThemeId(value)} onChange={onChange} />;
    case 'select': {
      const choices = setting.choices ?? [];
      const selected = choices.find((choice) => choice.value === value);
      return (
        <Select
          className="w-40"
          options={choices.map((choice) => ({ value: String(choice.value), label: choice.label }))}
          value={selected ? String(selected.value) : ''}
          onChange={(text) => {
            const choice = choices.find((candidate) => String(candidate.value) === text);
            if (!choice) return;
            if (setting.id === 'defaultAgentType') setDefaultAgentType(String(choice.value));
            onChange(choice.value);
          }}
        />
      );
    }
  }
}

/**
 * The font size box. Typing is free; the text is checked when it is committed (Enter, or the focus
 * leaving), so "18" typed digit by digit stores 18. A whole number within range that the arrows or
 * typing produce applies at once.
 */
function FontSizeBox({
  id,
  value,
  onChange,
  className,
}: {
  id: string;
  value: unknown;
  onChange: (value: unknown) => void;
  className: string;
}) {
  const stored = typeof value === 'number' ? String(value) : '';
  const [text, setText] = useState(stored);
  useEffect(() => setText(stored), [stored]);
  const apply = (size: number) => {
    applyFontSize(size);
    if (size !== value) onChange(size);
  };
  const commit = () => {
    const size = fontSizeFrom(text);
    setText(String(size));
    apply(size);
  };
  return (
    <input
      id={id}
      type="number"
      min={8}
      max={24}
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        const size = fontSizeInRange(event.target.value);
        if (size !== null) apply(size);
      }}
      onBlur={commit}
      onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
        if (event.key === 'Enter') commit();
      }}
      className={className}
    />
  );
}

function ThemeCards({ id, current, onChange }: { id: string; current: string; onChange: (value: unknown) => void }) {
  return (
    <div id={id} role="group" aria-label="Theme" className="grid w-[300px] grid-cols-2 gap-1.5">
      {THEMES.map((theme) => (
        <button
          key={theme.id}
          type="button"
          aria-pressed={theme.id === current}
          onClick={() => {
            const chosen = resolveThemeId(theme.id);
            applyTheme(chosen);
            onChange(chosen);
          }}
          className={`flex items-center gap-2 rounded-md border px-2 py-1.5 text-left text-[12px] ${
            theme.id === current ? 'border-accent bg-bg-2 text-text-0' : 'border-border text-text-2 hover:bg-bg-1'
          }`}
        >
          <span className="flex gap-0.5" aria-hidden="true">
            {[theme.colors.bg0, theme.colors.accent, theme.colors.text0].map((color, index) => (
              <span
                key={index}
                className="size-2.5 rounded-full border border-black/30"
                style={{ background: color }}
              />
            ))}
          </span>
          {theme.label}
        </button>
      ))}
    </div>
  );
}
