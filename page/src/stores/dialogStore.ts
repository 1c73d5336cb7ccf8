// Dialog store: the one modal request the dialog host shows, and the promise of its caller.
import type { ReactNode } from 'react';
import { create } from 'zustand';

export interface DialogButton {
  text: string;
}

export interface DialogInput {
  defaultValue?: string;
  required?: boolean;
  /** Returns an error message, or nothing when the text is acceptable. May throw. */
  validate?: (text: string) => string | null | undefined;
  placeholder?: string;
}

export interface DialogOptions {
  title: string;
  content?: string | ReactNode;
  input?: DialogInput;
  primary?: DialogButton;
  secondary?: DialogButton;
  tertiary?: DialogButton;
}

export interface DialogState {
  isOpen: boolean;
  options: DialogOptions | null;
  showDialog: (options: DialogOptions) => Promise<string | undefined>;
  handleClose: (result?: string) => void;
}

let resolver: ((result: string | undefined) => void) | null = null;

export const useDialogStore = create<DialogState>()((set) => ({
  isOpen: false,
  options: null,
  showDialog: (options) => {
    // A newer request replaces an open one, which completes as dismissed.
    resolver?.(undefined);
    return new Promise((resolve) => {
      resolver = resolve;
      set({ isOpen: true, options });
    });
  },
  handleClose: (result) => {
    const r = resolver;
    resolver = null;
    set({ isOpen: false, options: null });
    r?.(result);
  },
}));
