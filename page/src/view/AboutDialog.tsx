// The About dialog: the product and its version, the native libraries the program links, and the
// page's packages as listed from the lock when the page was built.
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Button from '@mui/material/Button';
import credits from 'virtual:mv7-licenses';
import { outbox } from '../stores/outbox';
import { colors, fonts, sizes, spacing } from '../theme';
import { kPageVersion } from './updateCheck';

/** What the native program really links, with its licence. */
export const nativeLibraries: ReadonlyArray<{ name: string; license: string; url: string }> = [
  { name: 'RtAudio', license: 'MIT-like (RtAudio)', url: 'https://github.com/thestk/rtaudio' },
  { name: 'RtMidi', license: 'MIT-like (RtMidi)', url: 'https://github.com/thestk/rtmidi' },
  { name: 'nlohmann-json', license: 'MIT', url: 'https://github.com/nlohmann/json' },
  { name: 'VST 3 interfaces', license: 'GPLv3', url: 'https://github.com/steinbergmedia/vst3sdk' },
  { name: 'stb_image_write', license: 'MIT / Public Domain', url: 'https://github.com/nothings/stb' },
  { name: 'GTK', license: 'LGPL-2.1', url: 'https://www.gtk.org' },
  { name: 'WebKitGTK', license: 'LGPL-2.1 / BSD', url: 'https://webkitgtk.org' },
];

export const kNoCreditsText = 'License information is not generated yet. It will be generated automatically at build time.';

function Link({ url, children }: { url: string; children: string }) {
  if (!url) return <span>{children}</span>;
  return (
    <a
      href={url}
      onClick={(e) => {
        e.preventDefault();
        outbox().openUrl(url);
      }}
      style={{ color: colors.accent }}
    >
      {children}
    </a>
  );
}

const cell = { padding: `${spacing.tight}px ${spacing.medium}px`, borderBottom: `1px solid ${colors.moduleEdge}`, verticalAlign: 'top' } as const;

export function AboutDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Dialog open={open} onClose={onClose} maxWidth="md" fullWidth aria-labelledby="about-title">
      <DialogTitle id="about-title">
        Morva-7 <span style={{ fontFamily: fonts.mono, fontSize: sizes.caption, color: colors.textDim }}>v{kPageVersion}</span>
      </DialogTitle>
      <DialogContent dividers style={{ fontSize: sizes.caption, maxHeight: '60vh' }}>
        <div style={{ fontWeight: 600, marginBottom: spacing.small }}>Core Libraries</div>
        <ul data-testid="about-native" style={{ margin: `0 0 ${spacing.large}px`, paddingLeft: spacing.large * 2 }}>
          {nativeLibraries.map((l) => (
            <li key={l.name}>
              <Link url={l.url}>{l.name}</Link> <span style={{ color: colors.textDim }}>{l.license}</span>
            </li>
          ))}
        </ul>
        <div style={{ fontWeight: 600, marginBottom: spacing.small }}>Frontend Dependencies</div>
        {credits.length === 0 ? (
          <div>{kNoCreditsText}</div>
        ) : (
          <table data-testid="about-packages" style={{ borderCollapse: 'collapse', width: '100%', fontSize: sizes.caption - 1 }}>
            <thead>
              <tr style={{ textAlign: 'left', color: colors.textDim }}>
                <th style={cell}>Package</th>
                <th style={cell}>License</th>
                <th style={cell}>Publisher</th>
                <th style={cell}>Repository</th>
              </tr>
            </thead>
            <tbody>
              {credits.map((c) => (
                <tr key={`${c.name}@${c.version}`}>
                  <td style={cell}>
                    <div>{c.name}</div>
                    <div style={{ fontFamily: fonts.mono, color: colors.textDim }}>{c.version}</div>
                  </td>
                  <td style={cell}>{c.license}</td>
                  <td style={cell}>{c.publisher}</td>
                  <td style={{ ...cell, wordBreak: 'break-all' }}>
                    <Link url={c.repository}>{c.repository}</Link>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Close</Button>
      </DialogActions>
    </Dialog>
  );
}
