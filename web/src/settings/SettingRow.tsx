// One setting of the settings view: its label (marked when it differs from the default), its
// description and its control.
import type { Preferences } from '../types/records';
import { SettingControl } from './SettingControls';
import { isModified, settingValue, type SettingDefinition } from './settingsModel';

export function ModifiedDot() {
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
