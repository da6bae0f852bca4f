// The icons of the git actions' toolbar.
import { toolbarIconProps } from './ToolbarButton';

export const CommitIcon = () => (
  <svg {...toolbarIconProps}>
    <circle cx="8" cy="8" r="2.5" />
    <path d="M1.5 8h4M10.5 8h4" />
  </svg>
);
export const MergeIcon = () => (
  <svg {...toolbarIconProps}>
    <circle cx="4" cy="3" r="1.5" />
    <circle cx="4" cy="13" r="1.5" />
    <circle cx="12" cy="9" r="1.5" />
    <path d="M4 4.5v7M4 6c0 2 2 3 6.5 3" />
  </svg>
);
export const PrIcon = () => (
  <svg {...toolbarIconProps}>
    <circle cx="4" cy="3" r="1.5" />
    <circle cx="4" cy="13" r="1.5" />
    <circle cx="12" cy="13" r="1.5" />
    <path d="M4 4.5v7M12 11.5V6.5a2 2 0 0 0-2-2H7M8.5 3 7 4.5 8.5 6" />
  </svg>
);
