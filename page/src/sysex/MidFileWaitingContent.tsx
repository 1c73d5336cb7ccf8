// The restore's waiting dialog body: waiting for the unit's request until the link reports that
// the request came, then what is being sent.
import { create } from 'zustand';
import { t } from '../texts/i18n';
import { WaitingContent } from './WaitingContent';

/** The DAT messages going out since the unit asked for the file; null while it has not asked. */
export const useMidFileSending = create<{ dats: number | null }>(() => ({ dats: null }));

export function MidFileWaitingContent() {
  const dats = useMidFileSending((s) => s.dats);
  return <WaitingContent text={dats === null ? t('dumpMidFileWaitingContent') : t('dumpMidFileSendingContent', { n: dats })} />;
}
