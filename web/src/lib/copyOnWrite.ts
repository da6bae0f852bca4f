// Helpers for state that is never changed in place: a change makes a new map, list or set and
// leaves every unchanged member with its identity, so readers can compare by identity.

export type IdMap<V> = Readonly<Record<string, V>>;

export function hasEntry<V>(map: IdMap<V>, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(map, key);
}

/** The entry for a key, or undefined; inherited members of plain objects never count. */
export function entryOf<V>(map: IdMap<V>, key: string): V | undefined {
  return hasEntry(map, key) ? map[key] : undefined;
}

export function withEntry<V>(map: IdMap<V>, key: string, value: V): IdMap<V> {
  if (hasEntry(map, key) && Object.is(map[key], value)) return map;
  return { ...map, [key]: value };
}

/** The map without the key; the same map when it had no such entry. */
export function withoutEntry<V>(map: IdMap<V>, key: string): IdMap<V> {
  if (!hasEntry(map, key)) return map;
  const copy: Record<string, V> = { ...map };
  delete copy[key];
  return copy;
}

export function withMember<T>(set: ReadonlySet<T>, member: T): ReadonlySet<T> {
  if (set.has(member)) return set;
  return new Set(set).add(member);
}

export function withoutMember<T>(set: ReadonlySet<T>, member: T): ReadonlySet<T> {
  if (!set.has(member)) return set;
  const copy = new Set(set);
  copy.delete(member);
  return copy;
}

/**
 * The members of `changes` that differ from `current`, or `current` itself when none does. Store
 * actions return this so that an action which changes nothing notifies nobody.
 */
export function onlyChanges<S extends object>(current: S, changes: Partial<S>): S | Partial<S> {
  for (const key of Object.keys(changes) as Array<keyof S>) {
    if (!Object.is(changes[key], current[key])) return changes;
  }
  return current;
}
