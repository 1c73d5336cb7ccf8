// Entry of the control gallery (development build only). The page's language comes from the
// address: gallery.html#ja shows the Japanese texts.
import '@fontsource/red-hat-mono/400.css';
import '@fontsource/jost/400.css';
import '@fontsource/jost/600.css';
import '@fontsource/jost/700.css';
import { createRoot } from 'react-dom/client';
import { ThemeProvider } from '@mui/material/styles';
import { useParamStore, type ParamMeta } from '../stores/paramStore';
import { usePrefsStore } from '../stores/prefsStore';
import { useControlStore } from '../stores/controlStore';
import { usePresetViewStore } from '../stores/presetViewStore';
import { installLinkMirrorHook } from '../stores/linkMirrorHook';
import { useDialogStore } from '../stores/dialogStore';
import { installViewportTracking } from '../stores/viewportStore';
import { theme } from '../theme';
import schema from '../../test/fixtures/param-schema.json';
import { Gallery } from './Gallery';

usePrefsStore.setState({ lang: location.hash === '#ja' ? 'ja' : 'en' });
useParamStore.getState().registerParams(schema as unknown as ParamMeta[]);
installLinkMirrorHook();
installViewportTracking(window);

// Hooks for the browser tests: drive the stores as the native side would.
Object.assign(window, {
  galleryStores: { params: useParamStore, controls: useControlStore, prefs: usePrefsStore, presetView: usePresetViewStore, dialogs: useDialogStore },
});

const root = document.getElementById('root');
if (!root) throw new Error('root element not found');
createRoot(root).render(
  <ThemeProvider theme={theme}>
    <Gallery />
  </ThemeProvider>,
);
