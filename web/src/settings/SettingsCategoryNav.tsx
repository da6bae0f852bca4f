// The settings view's list of categories (shown in a wide window): the one shown last is marked,
// a category holding a changed setting has a dot, and a click scrolls to the category.
import type { Preferences } from '../types/records';
import { ModifiedDot } from './SettingRow';
import { isModified, SETTING_DEFINITIONS, type SettingsCategory } from './settingsModel';

interface Props {
  categories: readonly SettingsCategory[];
  preferences: Preferences | null;
  selected: SettingsCategory;
  onSelect: (category: SettingsCategory) => void;
}

export function SettingsCategoryNav({ categories, preferences, selected, onSelect }: Props) {
  return (
    <nav aria-label="Settings categories" className="w-[170px] shrink-0 border-r border-border py-2">
      {categories.map((category) => {
        const modified =
          preferences !== null &&
          SETTING_DEFINITIONS.some((setting) => setting.category === category && isModified(preferences, setting));
        return (
          <button
            key={category}
            type="button"
            aria-current={selected === category ? 'true' : undefined}
            onClick={() => onSelect(category)}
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
  );
}
