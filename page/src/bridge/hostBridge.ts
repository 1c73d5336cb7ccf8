// The page's one bridge object, made when the module starts. Stores import it to send;
// components never do (they call store actions).
import { createPageBridge } from './pageBridge';

export const hostBridge = createPageBridge(window);
