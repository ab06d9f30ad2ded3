// A very small observable store: components subscribe with `useStore`, code anywhere updates
// with `set`. Each open repository has its own store (see repo.ts); the app has one more for
// tabs, messages and dialogs (see app-state.ts).

import { useEffect, useReducer, useRef } from "preact/hooks";

type Listener = () => void;

export class Store<T extends object> {
  private listeners = new Set<Listener>();
  constructor(private value: T) {}

  get state(): T {
    return this.value;
  }

  set(patch: Partial<T> | ((state: T) => Partial<T>)): void {
    const change = typeof patch === "function" ? patch(this.value) : patch;
    this.value = { ...this.value, ...change };
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

// Re-renders the calling component whenever the store changes; returns the current state.
export function useStore<T extends object>(store: Store<T>): T {
  const [, tick] = useReducer((n: number) => n + 1, 0);
  const rendered = store.state;
  useEffect(() => {
    const unsubscribe = store.subscribe(() => tick(0));
    // The store may have changed between this render and the subscription (effects run after
    // paint): catch up, or that change would never show.
    if (store.state !== rendered) tick(0);
    return unsubscribe;
  }, [store]);
  return rendered;
}

// Like useStore, for one part of the state: the component re-renders only when that part
// changes (compared by identity), not on every change of the store.
export function useStorePart<T extends object, P>(store: Store<T>, part: (state: T) => P): P {
  const [, tick] = useReducer((n: number) => n + 1, 0);
  const rendered = part(store.state);
  const latest = useRef(rendered);
  latest.current = rendered;
  useEffect(() => {
    const check = () => {
      if (part(store.state) !== latest.current) tick(0);
    };
    const unsubscribe = store.subscribe(check);
    check();
    return unsubscribe;
  }, [store]);
  return rendered;
}
