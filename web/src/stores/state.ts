// The one module through which the page uses its state library. Stores are created with
// `create`; components select narrowly with a selector (and `useShallow` for derived lists).
export { create, useStore } from 'zustand';
export type { StateCreator, StoreApi, UseBoundStore } from 'zustand';
export { useShallow } from 'zustand/react/shallow';
