// The controls of the settings view: a choice from a list, the font size box and the theme cards.
import { useEffect, useState, type KeyboardEvent } from 'react';
import { applyFontSize } from '../lib/fontSize';
import { applyTheme, resolveThemeId, THEMES } from '../lib/theme';
import { setDefaultAgentType } from '../stores/agentActions';
import { Select } from '../ui/menus/Select';
import { fontSizeFrom, fontSizeInRange, type SettingDefinition } from './settingsModel';

export function SettingControl({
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
