// The page's one modal dialog: the dialog store's request with its title, content, optional text
// input and up to three buttons. Enter presses the primary button; Escape dismisses.
import { useEffect, useState } from 'react';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import { useDialogStore } from '../stores/dialogStore';
import { colors, fonts } from '../theme';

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
      slotProps={{ paper: { className: 'block-host-shortcuts' } }}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && !e.shiftKey) {
          e.preventDefault();
          pressPrimary();
        }
      }}
    >
      <DialogTitle>{options.title}</DialogTitle>
      <DialogContent>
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
      <DialogActions>
        {options.tertiary && <Button onClick={() => close(options.tertiary!.text)}>{options.tertiary.text}</Button>}
        {options.secondary && <Button onClick={() => close(options.secondary!.text)}>{options.secondary.text}</Button>}
        <Button variant="contained" onClick={pressPrimary}>
          {primaryText}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
