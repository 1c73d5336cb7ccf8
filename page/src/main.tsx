import '@fontsource/red-hat-mono/400.css';
import '@fontsource/jost/400.css';
import '@fontsource/jost/600.css';
import '@fontsource/jost/700.css';
import { createRoot } from 'react-dom/client';

const root = document.getElementById('root');
if (!root) throw new Error('root element not found');
createRoot(root).render(<div style={{ fontFamily: 'Jost, sans-serif' }}>Morva-7</div>);
document.getElementById('splash')?.classList.add('hidden');
