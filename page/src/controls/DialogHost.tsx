// The page's one modal dialog: the dialog store's request with its title, content, optional text
// input and up to three buttons. Enter presses the primary button; Escape dismisses. In a short
// window (the effect program's 900 × 200) the box keeps small margins and paddings and may be wider,
// so a message of a few lines shows whole with its buttons.
import { useEffect, useState } from 'react';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import { useDialogStore } from '../stores/dialogStore';
import { colors, fonts } from '../theme';

/** Below this height the window is short: every px of the box goes to its message. */
const kShort = '@media (max-height: 420px)';
const kShortPaper = { [kShort]: { margin: '8px', maxHeight: 'calc(100% - 16px)', maxWidth: 'min(760px, calc(100% - 16px))' } };
const kShortTitle = { [kShort]: { padding: '6px 16px 2px', fontSize: '0.95rem' } };
const kShortContent = { [kShort]: { padding: '2px 16px', fontSize: '0.85rem' } };
const kShortActions = { [kShort]: { padding: '2px 8px 6px' } };

const kRequired = 'Input is required';
const kInvalid = 'Invalid input';

export function DialogHost() {
  const isOpen = useDialogStore((s) => s.isOpen);
  const options = useDialogStore((s) => s.options);
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    setText(options?.input?.defaultValue ?? '');
    setError(null);
  }, [options]);

  if (!options) return null;
  const close = useDialogStore.getState().handleClose;
  const primaryText = options.primary?.text ?? 'OK';

  const pressPrimary = () => {
    const input = options.input;
    if (!input) {
      close(primaryText);
      return;
    }
    if (input.required && text.trim() === '') {
      setError(kRequired);
      return;
    }
    let message: string | null | undefined = null;
    try {
      message = input.validate?.(text);
    } catch {
      message = kInvalid;
    }
    if (message) {
      setError(message);
      return;
    }
    close(text);
  };

  return (
    <Dialog
      open={isOpen}
      onClose={() => close(undefined)}
      slotProps={{ paper: { className: 'block-host-shortcuts', sx: kShortPaper } }}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && !e.shiftKey) {
          e.preventDefault();
          pressPrimary();
        }
      }}
    >
      <DialogTitle sx={kShortTitle}>{options.title}</DialogTitle>
      <DialogContent sx={kShortContent}>
        {typeof options.content === 'string' ? (
          <div style={{ whiteSpace: 'pre-wrap', color: colors.text, fontFamily: fonts.ui, userSelect: 'text' }}>{options.content}</div>
        ) : (
          options.content
        )}
        {options.input && (
          <TextField
            autoFocus
            fullWidth
            margin="dense"
            value={text}
            placeholder={options.input.placeholder}
            error={error !== null}
            helperText={error ?? ' '}
            onChange={(e) => {
              setText(e.target.value);
              setError(null);
            }}
          />
        )}
      </DialogContent>
      <DialogActions sx={kShortActions}>
        {options.tertiary && <Button onClick={() => close(options.tertiary!.text)}>{options.tertiary.text}</Button>}
        {options.secondary && <Button onClick={() => close(options.secondary!.text)}>{options.secondary.text}</Button>}
        <Button variant="contained" onClick={pressPrimary}>
          {primaryText}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
