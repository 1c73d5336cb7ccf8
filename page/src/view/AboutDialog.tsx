// The About dialog: the product (the effect program names itself) and its version, its copyright and
// licence, the native libraries the program links, and the page's packages as listed from the lock
// when the page was built, in the page's language. In the effect program's 900 × 200 window it
// fills the window, its title row holding the Close button, and the rest scrolls.
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Button from '@mui/material/Button';
import credits from 'virtual:mv7-licenses';
import { outbox } from '../stores/outbox';
import { useT } from '../texts/i18n';
import { colors, fonts, sizes, spacing } from '../theme';
import { kPageVersion } from './updateCheck';

export const kMakerName = 'Morva Instruments';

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

export function AboutDialog({ open, onClose, fx = false }: { open: boolean; onClose: () => void; fx?: boolean }) {
  const tt = useT();
  const product = fx ? 'Morva-7 FX' : 'Morva-7';
  const close = (
    <Button onClick={onClose} size={fx ? 'small' : 'medium'}>
      {tt('aboutClose')}
    </Button>
  );
  const heading = { fontWeight: 600, marginBottom: fx ? spacing.tight : spacing.small } as const;
  return (
    <Dialog
      open={open}
      onClose={onClose}
      maxWidth="md"
      fullWidth
      fullScreen={fx}
      aria-labelledby="about-title"
    >
      <DialogTitle
        id="about-title"
        style={fx ? { display: 'flex', alignItems: 'center', gap: spacing.large, padding: `${spacing.small}px ${spacing.large}px`, fontSize: sizes.caption + 2 } : undefined}
      >
        <span>
          {product} <span style={{ fontFamily: fonts.mono, fontSize: sizes.caption, color: colors.textDim }}>v{kPageVersion}</span>
        </span>
        {fx && <span style={{ flex: 1 }} />}
        {fx && close}
      </DialogTitle>
      <DialogContent
        dividers
        style={{ fontSize: sizes.caption, ...(fx ? { padding: `${spacing.small}px ${spacing.large}px` } : { maxHeight: '60vh' }) }}
      >
        <div data-testid="about-license" style={{ marginBottom: fx ? spacing.medium : spacing.large }}>
          <div style={heading}>{tt('aboutCopyright', { maker: kMakerName })}</div>
          <div>{tt('aboutLicense', { product })}</div>
        </div>
        <div style={heading}>{tt('aboutCoreLibraries')}</div>
        <ul data-testid="about-native" style={{ margin: `0 0 ${spacing.large}px`, paddingLeft: spacing.large * 2 }}>
          {nativeLibraries.map((l) => (
            <li key={l.name}>
              <Link url={l.url}>{l.name}</Link> <span style={{ color: colors.textDim }}>{l.license}</span>
            </li>
          ))}
        </ul>
        <div style={heading}>{tt('aboutFrontendDependencies')}</div>
        {credits.length === 0 ? (
          <div>{kNoCreditsText}</div>
        ) : (
          <table data-testid="about-packages" style={{ borderCollapse: 'collapse', width: '100%', fontSize: sizes.caption - 1 }}>
            <thead>
              <tr style={{ textAlign: 'left', color: colors.textDim }}>
                <th style={cell}>{tt('aboutPackage')}</th>
                <th style={cell}>{tt('aboutPackageLicense')}</th>
                <th style={cell}>{tt('aboutPublisher')}</th>
                <th style={cell}>{tt('aboutRepository')}</th>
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
      {!fx && <DialogActions>{close}</DialogActions>}
    </Dialog>
  );
}
