// Help texts shown when a control's label is clicked: by parameter (canonical index) and by text
// key. Each language has a full name, description paragraphs and, for switches, one line per mode.

import { P } from '../params/paramIds';

export interface HintMode {
  label: string;
  desc: string;
}

export interface HintRecord {
  fullName: string;
  description: string[];
  modes?: HintMode[];
}

export interface HintEntry {
  en: HintRecord;
  ja?: HintRecord;
}

const h = (fullName: string, description: string[], modes?: Array<[string, string]>): HintRecord => ({
  fullName,
  description,
  ...(modes ? { modes: modes.map(([label, desc]) => ({ label, desc })) } : {}),
});

export const ParamHints: Readonly<Record<number, HintEntry>> = {
  [P.AssignMode]: {
    en: h('Voice Assign Mode', ['How the part hands its voices to the keys you play.'], [
      ['Solo', 'One voice, last note priority; a held note returns legato when you let go of the newer one.'],
      ['Unison-1', 'Monophonic: up to 24 voices stacked on one note and spread by Unison Detune.'],
      ['Unison-2', 'Polyphonic unison: the voices are shared out among the held notes, fewer per note as you play more.'],
      ['Poly-1', 'One voice per note; a repeated key reuses its voice. The classic polyphonic mode.'],
      ['Poly-2', 'Four voices per note while there are enough voices, then one per note.'],
    ]),
    ja: h('ボイス・アサイン・モード', ['弾いた鍵盤にボイスをどう割り当てるかを決めます。'], [
      ['Solo', '1 ボイスのモノフォニック（後着優先）。新しい鍵盤を離すと、押さえたままの音へレガートで戻ります。'],
      ['Unison-1', 'モノフォニック。最大 24 ボイスを 1 音に重ね、Unison Detune で広げます。'],
      ['Unison-2', 'ポリフォニックのユニゾン。押さえた音の数に応じてボイスを分け合い、音数が増えるほど 1 音あたりは減ります。'],
      ['Poly-1', '1 音に 1 ボイス。同じ鍵盤を弾き直すと同じボイスを使います。標準のポリフォニックです。'],
      ['Poly-2', 'ボイスに余裕がある間は 1 音に 4 ボイス、足りなくなると 1 ボイスずつになります。'],
    ]),
  },
  [P.KeyMode]: {
    en: h('Key Mode (Patch layering)', [
      'Determines how Upper and Lower Tones are combined. Each part plays up to the POLYPHONY setting, in every key mode.',
    ], [
      ['Whole', 'Upper Tone only, over the full keyboard, up to the POLYPHONY setting. Lower is disabled.'],
      ['Dual', 'A single key plays both Upper and Lower at once (layered), each part up to the POLYPHONY setting. The Balance knob sets the Upper/Lower mix.'],
      ['Split-1', 'The internal Split Point divides the keyboard: Lower Tone below, Upper Tone above. MIDI channel is shared.'],
      ['Split-2', 'MIDI channel split: basic ch = Upper, basic ch + 1 = Lower.'],
    ]),
    ja: h('キー・モード（パッチの重ね方）', [
      'アッパーとロワーのトーンをどう組み合わせるかを決めます。どのモードでも、各パートは POLYPHONY の設定数まで発音します。',
    ], [
      ['Whole', 'アッパー・トーンだけを鍵盤全体で弾きます（POLYPHONY の設定数まで）。ロワーは鳴りません。'],
      ['Dual', '1 つの鍵盤でアッパーとロワーを同時に鳴らします（レイヤー）。各パートとも POLYPHONY の設定数まで。音量比は Balance で調整します。'],
      ['Split-1', 'スプリット・ポイントで鍵盤を分け、低い側でロワー、高い側でアッパーを弾きます。MIDI チャンネルは共通です。'],
      ['Split-2', 'MIDI チャンネルで分けます。ベーシック・チャンネルがアッパー、その次のチャンネルがロワーです。'],
    ]),
  },
  [P.SplitPoint]: {
    en: h('Split Point (key boundary for Split-1)', ['The note that divides the keyboard in Split-1: notes below it play the Lower Tone, the rest the Upper Tone. Typed as a MIDI note number (60 = middle C).']),
    ja: h('スプリット・ポイント（Split-1 の境目）', ['Split-1 で鍵盤を分ける位置です。これより低い音はロワー、それ以外はアッパーで鳴ります。MIDI ノート番号で入力します（60 が中央のド）。']),
  },
  [P.Balance]: {
    en: h('Balance (Upper / Lower mix)', ['The level of the Upper Tone against the Lower Tone when both sound (DUAL and SPLIT). Centre is an even mix. In the SEPARATE stereo mode it has no effect.']),
    ja: h('バランス（アッパー／ロワーの音量比）', ['両パートが鳴るとき（DUAL、SPLIT）のアッパーとロワーの音量比です。中央で均等になります。ステレオ・モードが SEPARATE のときは効きません。']),
  },
  [P.HoldMode]: {
    en: h('Hold (note sustain behavior)', ['What keeps notes sounding after you release the keys.'], [
      ['MIDI', 'The damper pedal (CC 64) holds released notes until it is lifted.'],
      ['On', 'Every note is held; key releases are ignored. Switching away from ON releases them all.'],
      ['Off', 'Notes end when their keys are released; the pedal is ignored.'],
    ]),
    ja: h('ホールド（音の保持）', ['鍵盤を離したあとも音を保持する方法を選びます。'], [
      ['MIDI', 'ダンパー・ペダル（CC 64）を踏んでいる間、離した音を保持します。'],
      ['On', 'すべての音を保持し、鍵盤を離しても止まりません。ON から切り替えると全音が止まります。'],
      ['Off', '鍵盤を離すと音が止まります。ペダルは無視します。'],
    ]),
  },
  [P.VCO1BendMode]: {
    en: h('VCO-1 Bend Mode', ['How far the pitch bender moves VCO-1.'], [
      ['Wide', 'Twice the Bender Sensitivity.'], ['Norm', 'The Bender Sensitivity itself.'], ['Off', 'VCO-1 ignores the bender.'],
    ]),
    ja: h('VCO-1 ベンド・モード', ['ピッチ・ベンダーで VCO-1 がどれだけ動くかを決めます。'], [
      ['Wide', 'ベンダー感度の 2 倍。'], ['Norm', 'ベンダー感度のとおり。'], ['Off', 'VCO-1 はベンダーに反応しません。'],
    ]),
  },
  [P.VCO2BendMode]: {
    en: h('VCO-2 Bend Mode', ['How far the pitch bender moves VCO-2. Bending only one oscillator detunes the two against each other.'], [
      ['Wide', 'Twice the Bender Sensitivity.'], ['Norm', 'The Bender Sensitivity itself.'], ['Off', 'VCO-2 ignores the bender.'],
    ]),
    ja: h('VCO-2 ベンド・モード', ['ピッチ・ベンダーで VCO-2 がどれだけ動くかを決めます。片方だけをベンドすると 2 つのオシレーターの間に音程差が生まれます。'], [
      ['Wide', 'ベンダー感度の 2 倍。'], ['Norm', 'ベンダー感度のとおり。'], ['Off', 'VCO-2 はベンダーに反応しません。'],
    ]),
  },
  [P.LFO2Mode]: {
    en: h('LFO-2 Destination (mod-wheel / aftertouch-driven)', ['Where LFO-2 and aftertouch act. The depth comes from the mod wheel and aftertouch, scaled by SENS beside it.'], [
      ['VCO', 'Vibrato: LFO-2 (a triangle) moves the pitch of both oscillators.'],
      ['VCF', 'Aftertouch opens the filter (up to about five octaves) instead of adding vibrato.'],
    ]),
    ja: h('LFO-2 の行き先（モジュレーション・ホイール／アフタータッチ）', ['LFO-2 とアフタータッチをどこに効かせるかを選びます。深さはモジュレーション・ホイールとアフタータッチで決まり、隣の SENS で調整します。'], [
      ['VCO', 'ビブラート。LFO-2（三角波）で両オシレーターの音程を揺らします。'],
      ['VCF', 'ビブラートの代わりに、アフタータッチでフィルターを開きます（最大約 5 オクターブ）。'],
    ]),
  },
  [P.UnisonDetune]: {
    en: h('Unison Detune', ['How far apart the stacked voices of the unison modes are tuned. At 0 they play in tune; turning up spreads them into a thick chorus.']),
    ja: h('ユニゾン・デチューン', ['ユニゾン・モードで重ねたボイスどうしの音程のずれ幅です。0 でぴったり揃い、上げるほど厚いコーラスのように広がります。']),
  },
  [P.PortamentoTime]: {
    en: h('Glide / Portamento', ['The time the pitch takes to slide from one note to the next. At 0 notes change at once; the first note after silence never glides.']),
    ja: h('グライド／ポルタメント', ['次の音へ音程がなめらかに移るまでの時間です。0 ですぐに切り替わります。無音のあとの最初の音はグライドしません。']),
  },
  [P.BendRange]: {
    en: h('Bender Sensitivity (overall pitch bend range)', ['How many semitones a full pitch-bend moves the oscillators set to NORM; WIDE doubles it.']),
    ja: h('ベンダー感度（ピッチ・ベンドの幅）', ['ピッチ・ベンドをいっぱいに動かしたときの変化量（半音単位）です。NORM のオシレーターはこの幅、WIDE はその 2 倍動きます。']),
  },
  [P.OctaveShift]: {
    en: h('Octave Shift (Patch-level transpose)', ['Transposes the part by whole octaves, up to two down or up. The envelopes and filter key follow use the shifted note.']),
    ja: h('オクターブ・シフト（パッチ単位の移調）', ['パートをオクターブ単位で上下に最大 2 オクターブ移調します。エンベロープとフィルターのキー・フォローも移調後の音で働きます。']),
  },
  [P.LFO2Rate]: {
    en: h('LFO-2 Rate (mod & aftertouch LFO speed)', ['The speed of LFO-2, the vibrato driven by the mod wheel and aftertouch. With SYNC on it runs in note values of the tempo: the host\'s in a plug-in, a fixed 120 BPM in the standalone program.']),
    ja: h('LFO-2 レート（ホイール／アフタータッチ用 LFO の速さ）', ['モジュレーション・ホイールとアフタータッチでかかる LFO-2 の速さです。SYNC をオンにすると、テンポに合わせた音符単位になります（プラグインではホストのテンポ、スタンドアロン版では固定の 120 BPM）。']),
  },
  [P.AftertouchSensitivity]: {
    en: h('Mod & Aftertouch SENS (mod wheel & aftertouch depth)', ['How strongly the mod wheel and aftertouch apply LFO-2: vibrato in VCO mode, filter opening in VCF mode. At 0 they do nothing.']),
    ja: h('MOD & AFTER TOUCH の SENS（ホイール／アフタータッチの深さ）', ['モジュレーション・ホイールとアフタータッチの効きの強さです。VCO モードではビブラート、VCF モードではフィルターの開き具合になります。0 では効きません。']),
  },
  [P.StereoMode]: {
    en: h('Stereo Output Mode', ['How the two parts reach the outputs.'], [
      ['Mix', 'Both parts are mixed in the centre of the stereo image.'],
      ['Separate', 'Upper on the left output, Lower on the right; Balance has no effect.'],
    ]),
    ja: h('ステレオ出力モード', ['2 つのパートを出力へどう送るかを選びます。'], [
      ['Mix', '両パートを混ぜて中央に定位させます。'],
      ['Separate', 'アッパーを左、ロワーを右の出力に分けます。Balance は効きません。'],
    ]),
  },
  [P.VCO1Wave]: {
    en: h('VCO-1 Waveform', ['The wave shape of VCO-1.'], [
      ['Triangle', 'Soft and hollow, few overtones.'], ['Sawtooth', 'Bright and full: strings and brass.'],
      ['Pulse', 'Width set by PW and moved by PWM.'], ['Square', 'A fixed square: woody and hollow.'],
    ]),
    ja: h('VCO-1 の波形', ['VCO-1 の波形を選びます。'], [
      ['Triangle', '倍音が少なく柔らかい音。'], ['Sawtooth', '明るく太い音。ストリングスやブラスに。'],
      ['Pulse', '幅は PW で決まり、PWM で動かせます。'], ['Square', '幅の固定された矩形波。木管のような中空の音。'],
    ]),
  },
  [P.VCO2Wave]: {
    en: h('VCO-2 Waveform', ['The wave shape of VCO-2.'], [
      ['Triangle', 'Soft and hollow, few overtones.'], ['Sawtooth', 'Bright and full.'],
      ['Pulse', 'Width set by PW and moved by PWM.'], ['Noise', 'Pitchless noise for wind, surf and percussion.'],
    ]),
    ja: h('VCO-2 の波形', ['VCO-2 の波形を選びます。'], [
      ['Triangle', '倍音が少なく柔らかい音。'], ['Sawtooth', '明るく太い音。'],
      ['Pulse', '幅は PW で決まり、PWM で動かせます。'], ['Noise', '音程のないノイズ。風や波の音、打楽器に。'],
    ]),
  },
  [P.VCO1Range]: {
    en: h('VCO-1 Range (octave / foot)', ['The octave of VCO-1 in organ feet: 32\' is lowest, 8\' is concert pitch, 2\' is highest.']),
    ja: h('VCO-1 レンジ（フィート）', ['VCO-1 のオクターブをフィートで選びます。32\' が最も低く、8\' が標準の音程、2\' が最も高くなります。']),
  },
  [P.VCO2Range]: {
    en: h('VCO-2 Range (octave / foot + LOW / HI)', ['The octave of VCO-2: 32\' to 2\' as on VCO-1, plus two special ranges.'], [
      ['LOW', 'A very low range whose pitch is set by TUNE, for slow beating and sub tones.'],
      ['HI', 'A very high range whose pitch is set by TUNE, for metallic and sync sounds.'],
    ]),
    ja: h('VCO-2 レンジ（フィート＋LOW／HI）', ['VCO-2 のオクターブです。VCO-1 と同じ 32\'〜2\' に加えて、2 つの特別なレンジがあります。'], [
      ['LOW', 'ごく低いレンジ。音程は TUNE で決まり、ゆっくりしたうなりやサブ・ベースに使えます。'],
      ['HI', 'ごく高いレンジ。音程は TUNE で決まり、金属的な音やシンク・サウンドに使えます。'],
    ]),
  },
  [P.VCO2FineTune]: {
    en: h('VCO-2 Fine Tune', ['Detunes VCO-2 by up to half a semitone either way against VCO-1; a little gives the classic slow beating of two oscillators. In the LOW and HI ranges it sets the pitch over a wide span instead.']),
    ja: h('VCO-2 ファイン・チューン', ['VCO-2 の音程を VCO-1 に対して上下に最大半音の半分ずらします。少しずらすと 2 つのオシレーター特有のゆっくりしたうなりが生まれます。LOW と HI のレンジでは、広い範囲で音程を決めるつまみになります。']),
  },
  [P.VCO1ModMode]: {
    en: h('VCO-1 Mod Mode (LFO/ENV polarity)', ['Whether the VCO MOD section (LFO-1 and ENV-1) moves the pitch of VCO-1, and in which direction.'], [
      ['NRM', 'Modulation raises the pitch as the source rises.'], ['OFF', 'VCO-1 is not modulated.'], ['INV', 'Modulation lowers the pitch as the source rises.'],
    ]),
    ja: h('VCO-1 モジュレーション・モード（LFO／ENV の極性）', ['VCO MOD セクション（LFO-1 と ENV-1）で VCO-1 の音程を動かすかどうか、どちら向きに動かすかを選びます。'], [
      ['NRM', 'ソースが上がると音程も上がります。'], ['OFF', 'VCO-1 は変調されません。'], ['INV', 'ソースが上がると音程は下がります。'],
    ]),
  },
  [P.VCO2ModMode]: {
    en: h('VCO-2 Mod Mode (LFO/ENV polarity)', ['Whether the VCO MOD section (LFO-1 and ENV-1) moves the pitch of VCO-2, and in which direction. Modulating only VCO-2 gives sweeping sync and cross-mod sounds.'], [
      ['NRM', 'Modulation raises the pitch as the source rises.'], ['OFF', 'VCO-2 is not modulated.'], ['INV', 'Modulation lowers the pitch as the source rises.'],
    ]),
    ja: h('VCO-2 モジュレーション・モード（LFO／ENV の極性）', ['VCO MOD セクション（LFO-1 と ENV-1）で VCO-2 の音程を動かすかどうか、どちら向きに動かすかを選びます。VCO-2 だけを変調すると、シンクやクロス・モジュレーションの音色が大きく動きます。'], [
      ['NRM', 'ソースが上がると音程も上がります。'], ['OFF', 'VCO-2 は変調されません。'], ['INV', 'ソースが上がると音程は下がります。'],
    ]),
  },
  [P.VCOModLFOAmount]: {
    en: h('VCO Mod LFO (LFO-1 → VCO pitch)', ['How far LFO-1 moves the pitch of the oscillators chosen by their Mod Mode: a touch for vibrato, a lot for sirens and trills. LFO-1 Delay fades it in.']),
    ja: h('VCO MOD LFO（LFO-1 → 音程）', ['LFO-1 で、モジュレーション・モードがオンのオシレーターの音程を揺らす深さです。少しならビブラート、深くするとサイレンやトリルになります。LFO-1 ディレイでかかり始めを遅らせられます。']),
  },
  [P.VCOModEnv1Amount]: {
    en: h('VCO Mod ENV-1 (ENV-1 → VCO pitch)', ['How far ENV-1 sweeps the pitch of the oscillators chosen by their Mod Mode: short pitch blips for percussion, long sweeps for effects.']),
    ja: h('VCO MOD ENV（ENV-1 → 音程）', ['ENV-1 で、モジュレーション・モードがオンのオシレーターの音程を動かす深さです。短くかければ打楽器のアタック、長くかければ効果音のようなスイープになります。']),
  },
  [P.VCOKeyFollow]: {
    en: h('VCO Key Follow', ['How much the oscillator chosen by VCO Sel follows the keyboard. 1 tracks normally; lower values squeeze the scale until, at 0, every key plays the same pitch.']),
    ja: h('VCO キー・フォロー', ['VCO SEL で選んだオシレーターが鍵盤の音程にどれだけ追従するかです。1 で通常どおり、下げると音程の幅が狭まり、0 ではどの鍵盤でも同じ音程になります。']),
  },
  [P.VCOKeyFollowSel]: {
    en: h('VCO Sel (Key Follow target)', ['Which oscillator VCO Key Follow applies to.'], [
      ['VCO-1', 'VCO-1 follows by the Key Follow amount; VCO-2 tracks normally.'],
      ['OFF', 'Both oscillators track the keyboard normally.'],
      ['VCO-2', 'VCO-2 follows by the Key Follow amount; VCO-1 tracks normally.'],
    ]),
    ja: h('VCO SEL（キー・フォローの対象）', ['VCO キー・フォローをどちらのオシレーターにかけるかを選びます。'], [
      ['VCO-1', 'VCO-1 がキー・フォローの量で追従し、VCO-2 は通常どおりです。'],
      ['OFF', '両方のオシレーターが通常どおり鍵盤に追従します。'],
      ['VCO-2', 'VCO-2 がキー・フォローの量で追従し、VCO-1 は通常どおりです。'],
    ]),
  },
  [P.VCOSync]: {
    en: h('VCO Sync (hard-sync direction)', ['Hard-sync direction. The slave VCO is force-reset every time the master completes a cycle.'], [
      ['1→2', 'VCO-1 = master, VCO-2 = slave.'], ['Off', 'Sync disabled.'], ['2→1', 'VCO-2 = master, VCO-1 = slave.'],
    ]),
    ja: h('VCO シンク（ハード・シンクの向き）', ['ハード・シンクの向きを選びます。マスター側が 1 周期を終えるたびに、スレーブ側の波形が強制的に頭に戻されます。'], [
      ['1→2', 'VCO-1 がマスター、VCO-2 がスレーブ。'], ['Off', 'シンクしません。'], ['2→1', 'VCO-2 がマスター、VCO-1 がスレーブ。'],
    ]),
  },
  [P.VCOMix]: {
    en: h('Mix (VCO-1 / VCO-2 balance)', ['The blend of the two oscillators: fully left is VCO-1 only, fully right VCO-2 only, centre both equally.']),
    ja: h('ミックス（VCO-1／VCO-2 のバランス）', ['2 つのオシレーターの混ぜ具合です。左いっぱいで VCO-1 だけ、右いっぱいで VCO-2 だけ、中央で同じ量になります。']),
  },
  [P.HPFCutoff]: {
    en: h('HPF Cutoff (fixed-Q high-pass filter)', ['A gentle high-pass filter before the VCF. Turning it up removes the low end to thin the sound, for strings in a mix or a lighter bass.']),
    ja: h('HPF カットオフ（ハイパス・フィルター）', ['VCF の前にあるゆるやかなハイパス・フィルターです。上げると低音が削れて音が細くなります。アンサンブルの中のストリングスや軽いベースに。']),
  },
  [P.VCFCutoff]: {
    en: h('VCF Cutoff', ['The corner frequency of the four-stage resonant low-pass filter. Lower values darken the sound; ENV, LFO, key follow and aftertouch move it from here.']),
    ja: h('VCF カットオフ', ['4 段のレゾナンス付きローパス・フィルターのカットオフ周波数です。下げるほど音が暗くなります。エンベロープ、LFO、キー・フォロー、アフタータッチはこの位置を基準に動かします。']),
  },
  [P.VCFResonance]: {
    en: h('VCF Resonance', ['Emphasis at the cutoff frequency. Higher values give a vocal, whistling peak; near the top the filter sings on its own.']),
    ja: h('VCF レゾナンス', ['カットオフ周波数付近を強調します。上げると声のような鋭いピークが付き、上限近くではフィルター自体が発振して鳴ります。']),
  },
  [P.VCFEnvSelect]: {
    en: h('VCF Env Sel (filter envelope source)', ['Which envelope sweeps the filter.'], [
      ['ENV-1', 'The filter follows ENV-1 (which can also drive pitch and PWM).'],
      ['ENV-2', 'The filter follows ENV-2, the same shape as the loudness.'],
    ]),
    ja: h('VCF ENV SEL（フィルター用エンベロープの選択）', ['フィルターを動かすエンベロープを選びます。'], [
      ['ENV-1', 'ENV-1 で動かします（ENV-1 は音程や PWM にも使えます）。'],
      ['ENV-2', '音量と同じ ENV-2 の形で動かします。'],
    ]),
  },
  [P.VCFEnvPolarity]: {
    en: h('VCF Env POL (envelope polarity)', ['The direction of the envelope sweep on the filter.'], [
      ['NRM', 'The envelope opens the filter.'], ['INV', 'The envelope closes the filter, for swells that darken as they rise.'],
    ]),
    ja: h('VCF ENV POL（エンベロープの極性）', ['エンベロープでフィルターを動かす向きです。'], [
      ['NRM', 'エンベロープでフィルターが開きます。'], ['INV', 'エンベロープでフィルターが閉じます。立ち上がるほど暗くなる音に。'],
    ]),
  },
  [P.VCFEnvAmount]: {
    en: h('VCF Env Amount', ['How far the selected envelope moves the cutoff. Short decays with a high amount give plucks and basses; slow attacks give swells.']),
    ja: h('VCF ENV アマウント', ['選んだエンベロープでカットオフを動かす量です。短いディケイで深くかけるとプラックやベース、遅いアタックならふくらむ音になります。']),
  },
  [P.VCFLFOAmount]: {
    en: h('VCF LFO Amount', ['How far LFO-1 moves the cutoff: slow for a wah-like sweep, fast for growl. LFO-1 Delay fades it in.']),
    ja: h('VCF LFO アマウント', ['LFO-1 でカットオフを揺らす深さです。遅ければワウのようなうねり、速ければうなるような音になります。LFO-1 ディレイでかかり始めを遅らせられます。']),
  },
  [P.VCFKeyFollow]: {
    en: h('VCF Key Follow', ['How much the cutoff rises with higher notes. At 1 the filter tracks the keyboard so the tone stays even across the range; at 0 high notes sound duller.']),
    ja: h('VCF キー・フォロー', ['高い音ほどカットオフを上げる量です。1 で鍵盤に追従し、音域全体で音色が揃います。0 では高い音ほどこもって聞こえます。']),
  },
  [P.PulseWidth]: {
    en: h('PW (Pulse Width)', ['The width of the pulse wave, for the oscillators set to PULSE. 50 % is a square; narrower pulses sound thinner and more nasal.']),
    ja: h('PW（パルス幅）', ['PULSE 波形のオシレーターのパルス幅です。50 % で矩形波になり、狭くするほど細く鼻にかかった音になります。']),
  },
  [P.PWMAmount]: {
    en: h('PWM (Pulse Width Modulation amount)', ['How far the PWM source moves the pulse width. With LFO-1 it gives the lush, moving pulse sound of string ensembles.']),
    ja: h('PWM（パルス幅変調の深さ）', ['PWM のソースでパルス幅を動かす深さです。LFO-1 でかけると、ストリングス・アンサンブルのような豊かで動きのあるパルス音になります。']),
  },
  [P.PWMSource]: {
    en: h('PWM Sel (modulation source)', ['What moves the pulse width.'], [
      ['ENV-1', 'ENV-1: the width changes over each note.'],
      ['LFO-1', 'LFO-1: a continuous, chorus-like movement.'],
      ['KBD', 'The keyboard: the width changes with the note played.'],
    ]),
    ja: h('PWM SEL（変調ソース）', ['パルス幅を動かすソースを選びます。'], [
      ['ENV-1', 'ENV-1 で、1 音ごとに幅が変化します。'],
      ['LFO-1', 'LFO-1 で、コーラスのように絶えず動きます。'],
      ['KBD', '鍵盤の位置で、弾く音程によって幅が変わります。'],
    ]),
  },
  [P.PWMPolarity]: {
    en: h('PWM POL (modulation polarity)', ['The direction in which the PWM source moves the width.'], [
      ['NRM', 'The source widens the pulse as it rises.'], ['INV', 'The source narrows the pulse as it rises.'],
    ]),
    ja: h('PWM POL（変調の極性）', ['PWM のソースでパルス幅を動かす向きです。'], [
      ['NRM', 'ソースが上がるとパルスが広がります。'], ['INV', 'ソースが上がるとパルスが狭まります。'],
    ]),
  },
  [P.XModManual]: {
    en: h('XMOD MAN (Cross Mod manual amount)', ['A fixed amount of VCO-2 modulating the frequency of VCO-1. It adds clangorous, bell-like and metallic overtones.']),
    ja: h('XMOD MAN（クロス・モジュレーションの固定量）', ['VCO-2 で VCO-1 の周波数を変調する固定の量です。鐘のような金属的な倍音が加わります。']),
  },
  [P.XModEnv1Amount]: {
    en: h('XMOD ENV (Cross Mod envelope amount)', ['How far ENV-1 adds to the cross modulation, so the metallic colour changes over each note.']),
    ja: h('XMOD ENV（クロス・モジュレーションのエンベロープ量）', ['ENV-1 でクロス・モジュレーションを加える量です。1 音の中で金属的な響きが変化します。']),
  },
  [P.XModPolarity]: {
    en: h('XMOD POL (Cross Mod polarity)', ['The direction of the cross modulation.'], [
      ['NRM', 'VCO-2 pushes VCO-1 in its own direction.'], ['INV', 'VCO-2 pushes VCO-1 the opposite way, for a different set of overtones.'],
    ]),
    ja: h('XMOD POL（クロス・モジュレーションの極性）', ['クロス・モジュレーションの向きです。'], [
      ['NRM', 'VCO-2 と同じ向きに VCO-1 を動かします。'], ['INV', '逆向きに動かし、別の倍音構成になります。'],
    ]),
  },
  [P.VCALevel]: {
    en: h('VCA Level (ENV-2 → VCA base level)', ['The loudness of the tone: how far ENV-2 opens the amplifier.']),
    ja: h('VCA レベル（ENV-2 → VCA の音量）', ['トーンの音量です。ENV-2 でアンプがどこまで開くかを決めます。']),
  },
  [P.VCALFOAmount]: {
    en: h('VCA LFO (LFO-1 amplitude modulation amount)', ['How far LFO-1 moves the loudness: tremolo, from a gentle pulse to a hard chop with the square wave.']),
    ja: h('VCA LFO（LFO-1 による音量変調）', ['LFO-1 で音量を揺らす深さです。やさしいトレモロから、矩形波での刻むような効果まで。']),
  },
  [P.EGReset]: {
    en: h('EG Reset (envelope retrigger behavior)', ['What the envelopes do when a voice is played again while it still sounds.'], [
      ['On', 'The envelope falls quickly and starts its attack again from zero: each note is clearly articulated.'],
      ['Off', 'The attack continues from the current level, and a legato note does not restart it: smooth lines.'],
    ]),
    ja: h('EG リセット（エンベロープの再スタート）', ['鳴っているボイスを弾き直したときのエンベロープの動きを選びます。'], [
      ['On', 'すばやく下がってから 0 からアタックし直します。1 音ずつはっきり発音します。'],
      ['Off', '今のレベルからアタックを続け、レガートでは再スタートしません。なめらかなフレーズに。'],
    ]),
  },
  [P.Env1DynamicsOn]: {
    en: h('DYNAMICS (ENV-1 velocity sensitivity on/off)', ['Whether key velocity shapes ENV-1, through the DYNAMICS TIME and DYNAMICS LEVEL settings.'], [
      ['On', 'Playing harder gives a stronger and, with DYNAMICS TIME, faster ENV-1.'], ['Off', 'ENV-1 is the same at every velocity.'],
    ]),
    ja: h('ダイナミクス（ENV-1 のベロシティ感度のオン／オフ）', ['鍵盤を弾く強さで ENV-1 を変化させるかどうかを選びます。変化の量は DYNAMICS TIME と DYNAMICS LEVEL で決まります。'], [
      ['On', '強く弾くほど ENV-1 が深く、DYNAMICS TIME があれば速くなります。'], ['Off', '弾く強さにかかわらず ENV-1 は同じです。'],
    ]),
  },
  [P.Env2DynamicsOn]: {
    en: h('DYNAMICS (ENV-2 velocity sensitivity on/off)', ['Whether key velocity shapes ENV-2 (the loudness), through the DYNAMICS TIME and DYNAMICS LEVEL settings.'], [
      ['On', 'Playing harder sounds louder and, with DYNAMICS TIME, sharper.'], ['Off', 'Every note has the same loudness.'],
    ]),
    ja: h('ダイナミクス（ENV-2 のベロシティ感度のオン／オフ）', ['鍵盤を弾く強さで ENV-2（音量）を変化させるかどうかを選びます。変化の量は DYNAMICS TIME と DYNAMICS LEVEL で決まります。'], [
      ['On', '強く弾くほど音が大きく、DYNAMICS TIME があれば立ち上がりも鋭くなります。'], ['Off', 'どの音も同じ音量です。'],
    ]),
  },
  [P.Env1Attack]: {
    en: h('ENV-1 Attack', ['The time ENV-1 takes to rise to its peak after a key is pressed.']),
    ja: h('ENV-1 アタック', ['鍵盤を押してから ENV-1 が最大に達するまでの時間です。']),
  },
  [P.Env1Decay]: {
    en: h('ENV-1 Decay', ['The time ENV-1 takes to fall from its peak to the sustain level.']),
    ja: h('ENV-1 ディケイ', ['ENV-1 が最大からサステイン・レベルまで下がる時間です。']),
  },
  [P.Env1Sustain]: {
    en: h('ENV-1 Sustain', ['The level ENV-1 holds while the key stays down.']),
    ja: h('ENV-1 サステイン', ['鍵盤を押している間 ENV-1 が保つレベルです。']),
  },
  [P.Env1Release]: {
    en: h('ENV-1 Release', ['The time ENV-1 takes to fall to zero after the key is released.']),
    ja: h('ENV-1 リリース', ['鍵盤を離してから ENV-1 が 0 まで下がる時間です。']),
  },
  [P.Env1KeyFollow]: {
    en: h('ENV-1 Key Follow', ['How much higher notes shorten the ENV-1 times, as on acoustic instruments whose high notes die away sooner.']),
    ja: h('ENV-1 キー・フォロー', ['高い音ほど ENV-1 の時間を短くする量です。高い音ほど早く減衰するアコースティック楽器のような振る舞いになります。']),
  },
  [P.Env2Attack]: {
    en: h('ENV-2 Attack', ['The time the loudness (ENV-2) takes to rise to its peak: short for percussive sounds, long for pads.']),
    ja: h('ENV-2 アタック', ['音量（ENV-2）が最大に達するまでの時間です。短ければ打楽器的に、長ければパッドのようになります。']),
  },
  [P.Env2Decay]: {
    en: h('ENV-2 Decay', ['The time the loudness takes to fall from its peak to the sustain level.']),
    ja: h('ENV-2 ディケイ', ['音量が最大からサステイン・レベルまで下がる時間です。']),
  },
  [P.Env2Sustain]: {
    en: h('ENV-2 Sustain', ['The loudness held while the key stays down. At 0 every note dies away, like a piano or a pluck.']),
    ja: h('ENV-2 サステイン', ['鍵盤を押している間に保つ音量です。0 にすると、ピアノやはじく音のように必ず減衰します。']),
  },
  [P.Env2Release]: {
    en: h('ENV-2 Release', ['How long a note keeps sounding after the key is released.']),
    ja: h('ENV-2 リリース', ['鍵盤を離したあと音が消えるまでの時間です。']),
  },
  [P.Env2KeyFollow]: {
    en: h('ENV-2 Key Follow', ['How much higher notes shorten the ENV-2 times, so high notes fade sooner than low ones.']),
    ja: h('ENV-2 キー・フォロー', ['高い音ほど ENV-2 の時間を短くする量です。高い音が低い音より早く消えます。']),
  },
  [P.DynamicsTime]: {
    en: h('DYNAMICS TIME (velocity → attack speed)', ['With DYNAMICS on, how much harder playing shortens the attack (and softer playing lengthens it).']),
    ja: h('DYNAMICS TIME（ベロシティ → アタックの速さ）', ['DYNAMICS がオンのとき、強く弾くほどアタックを短く（弱く弾くほど長く）する量です。']),
  },
  [P.DynamicsLevel]: {
    en: h('DYNAMICS LEVEL (velocity → envelope peak)', ['With DYNAMICS on, how much the key velocity changes the height of the envelopes: loudness with ENV-2, brightness and sweep with ENV-1.']),
    ja: h('DYNAMICS LEVEL（ベロシティ → エンベロープの高さ）', ['DYNAMICS がオンのとき、弾く強さでエンベロープの高さを変える量です。ENV-2 なら音量、ENV-1 なら明るさや変化の幅に効きます。']),
  },
  [P.LFO1Rate]: {
    en: h('LFO-1 Rate', ['The speed of LFO-1, which drives vibrato (VCO MOD), filter sweeps, tremolo and PWM. With SYNC on it runs in note values of the tempo: the host\'s in a plug-in, a fixed 120 BPM in the standalone program.']),
    ja: h('LFO-1 レート', ['LFO-1 の速さです。ビブラート（VCO MOD）、フィルターのうねり、トレモロ、PWM に使われます。SYNC をオンにすると、テンポに合わせた音符単位になります（プラグインではホストのテンポ、スタンドアロン版では固定の 120 BPM）。']),
  },
  [P.LFO1Wave]: {
    en: h('LFO-1 Waveform', ['The shape of LFO-1.'], [
      ['Triangle', 'Smooth up and down: vibrato.'], ['Saw Up', 'Rises, then drops.'], ['Saw Down', 'Drops, then rises.'],
      ['Square', 'Jumps between two values: trills.'], ['Random', 'A new random value each step: sample and hold.'],
    ]),
    ja: h('LFO-1 の波形', ['LFO-1 の波形を選びます。'], [
      ['Triangle', 'なめらかな上下。ビブラートに。'], ['Saw Up', '上がってから急に落ちます。'], ['Saw Down', '急に上がってから下がります。'],
      ['Square', '2 つの値を行き来します。トリルに。'], ['Random', '一定間隔でランダムな値に変わります（サンプル＆ホールド）。'],
    ]),
  },
  [P.LFO1Delay]: {
    en: h('LFO-1 Delay (delayed onset after note-on)', ['The time after each note-on before LFO-1 starts to act on pitch and filter; it then fades in over about half a second. Gives the natural delayed vibrato of a singer or violinist.']),
    ja: h('LFO-1 ディレイ（発音後の遅れ）', ['発音してから LFO-1 が音程とフィルターにかかり始めるまでの時間です。その後約 0.5 秒かけてかかります。歌やバイオリンのような自然な遅れビブラートになります。']),
  },
  [P.MasterVolume]: {
    en: h('Master Volume (final output level)', ['The final level of the instrument, after the effects. It belongs to the instrument, not to a patch.']),
    ja: h('マスター・ボリューム（最終出力レベル）', ['エフェクトを通ったあとの最終的な音量です。パッチではなく楽器全体の設定です。']),
  },
  [P.MasterTune]: {
    en: h('Master Tune', ['Tunes both parts together by up to one semitone up or down, to match other instruments.']),
    ja: h('マスター・チューン', ['両パートの音程をまとめて上下最大半音まで調整します。ほかの楽器と合わせるときに使います。']),
  },
  [P.MasterDynamicsSens]: {
    en: h('Master Dynamics Sens (overall velocity curve)', ['Scales every DYNAMICS effect at once: at 0 velocity changes nothing, at 1 the envelopes respond fully.']),
    ja: h('マスター・ダイナミクス感度（全体のベロシティ感度）', ['すべての DYNAMICS の効きをまとめて調整します。0 ではベロシティが効かず、1 でエンベロープが完全に反応します。']),
  },
  [P.GlobalOversampling]: {
    en: h('Oversampling (internal sample-rate multiplier)', ['Runs the voices at two or four times the sample rate. Higher settings keep bright, high notes and hard sync cleaner at the cost of more processor time.']),
    ja: h('オーバーサンプリング（内部サンプリング・レートの倍率）', ['ボイスを 2 倍または 4 倍のサンプリング・レートで動かします。高くするほど明るい高音やハード・シンクがきれいになりますが、CPU 負荷は増えます。']),
  },
  [P.GlobalPolyphony]: {
    en: h('Polyphony (maximum simultaneous voices)', ['The number of voices each part may use at once. More voices allow longer releases and bigger chords at the cost of more processor time; when they run out, the oldest released voice is taken first.']),
    ja: h('ポリフォニー（最大同時発音数）', ['各パートが同時に使えるボイスの数です。増やすとリリースの長い音や大きな和音も途切れにくくなりますが、CPU 負荷は増えます。足りなくなると、離した音のうち最も古いボイスから使い回します。']),
  },
  [P.PatchVolume]: {
    en: h('Patch Volume (per-patch level trim)', ['A level trim stored with the patch, so patches can be matched in loudness. It is applied even when the effect chain is locked.']),
    ja: h('パッチ・ボリューム（パッチごとの音量補正）', ['パッチに保存される音量の補正です。パッチ間の音量を揃えるのに使います。エフェクト・チェーンを固定していても反映されます。']),
  },
  [P.EffectChainLock]: {
    en: h('Effect Chain Lock (protect effects on patch load)', ['When ON, loading another patch will not load any of its effect settings; the current effect chain stays locked. Patch Volume is not locked.']),
    ja: h('エフェクト・チェーン・ロック（パッチ読み込み時にエフェクトを保持）', ['ON のとき、別のパッチを読み込んでもそのエフェクト設定は読み込まず、今のエフェクト・チェーンをそのまま保ちます。パッチ・ボリュームは固定されません。']),
  },
};


// The continuous knobs the effects share: each effect's entry names the effect in its full name.
const shared = {
  width: (fx: string, fxJa: string): HintEntry => ({
    en: h(`${fx} Width (stereo spread)`, ['How wide the effect sounds: 0 % is mono, 100 % the effect as it is made, 200 % wider than that (the difference between the channels doubled).']),
    ja: h(`${fxJa}の幅（ステレオの広がり）`, ['エフェクトの広がりです。0 % でモノラル、100 % で本来の広がり、200 % でさらに広く（左右の差を 2 倍に）なります。']),
  }),
  mix: (fx: string, fxJa: string): HintEntry => ({
    en: h(`${fx} Mix (dry / effect)`, ['The share of the effect in the output: 0 % is the dry signal only, 100 % the effect only.']),
    ja: h(`${fxJa}のミックス（原音／エフェクト音）`, ['出力に占めるエフェクト音の割合です。0 % で原音だけ、100 % でエフェクト音だけになります。']),
  }),
  feedback: (fx: string, fxJa: string, what: string, whatJa: string): HintEntry => ({
    en: h(`${fx} Feedback`, [`How much of the output is fed back into the effect: ${what}`]),
    ja: h(`${fxJa}のフィードバック`, [`出力をエフェクトに戻す量です。${whatJa}`]),
  }),
  rate: (fx: string, fxJa: string): HintEntry => ({
    en: h(`${fx} Rate (sweep speed)`, ['The speed of the sweep, in cycles per second (Hz).']),
    ja: h(`${fxJa}のレート（揺れの速さ）`, ['揺れの速さです（1 秒あたりの周期、Hz）。']),
  }),
};

const eqGain = (band: string, bandJa: string): HintEntry => ({
  en: h(`EQ ${band} Gain`, [`Boosts or cuts the ${band.toLowerCase()} band, in dB; 0 dB leaves it as it is.`]),
  ja: h(`EQ ${bandJa}のゲイン`, [`${bandJa}を持ち上げたり削ったりします（dB）。0 dB で変化しません。`]),
});
const eqFreq = (band: string, bandJa: string, shape: string, shapeJa: string): HintEntry => ({
  en: h(`EQ ${band} Frequency`, [`The frequency of the ${band.toLowerCase()} band, in Hz: ${shape}`]),
  ja: h(`EQ ${bandJa}の周波数`, [`${bandJa}の周波数です（Hz）。${shapeJa}`]),
});

/** The hints of the effects' continuous knobs, by the slot table's hint key. */
const EffectKnobHints: Record<string, HintEntry> = {
  'fx.synthChorus.width': shared.width('Synth Chorus', 'シンセ・コーラス'),
  'fx.synthChorus.amount': {
    en: h('Synth Chorus Amount (dry / chorus)', ['The share of the chorus in the output: 0 % is the dry signal only; at 100 % the chorus is at its fullest.']),
    ja: h('シンセ・コーラスの量（原音／コーラス）', ['出力に占めるコーラスの割合です。0 % で原音だけ、100 % でコーラスがいちばん深くかかります。']),
  },
  'fx.studioChorus.width': shared.width('Studio Chorus', 'スタジオ・コーラス'),
  'fx.pitchChorus.delayA': {
    en: h('Voice A Delay', ['How late the first voice comes after the dry signal, in milliseconds: a few ms thicken, tens of ms double, hundreds of ms echo.']),
    ja: h('ボイス A のディレイ', ['1 つ目のボイスが原音からどれだけ遅れるかです（ミリ秒）。数 ms で厚みが増し、数十 ms でダブリング、数百 ms でエコーになります。']),
  },
  'fx.pitchChorus.delayB': {
    en: h('Voice B Delay', ['How late the second voice comes after the dry signal, in milliseconds; a time different from Voice A\'s spreads the two apart.']),
    ja: h('ボイス B のディレイ', ['2 つ目のボイスが原音からどれだけ遅れるかです（ミリ秒）。ボイス A と違う時間にすると 2 つが離れて聞こえます。']),
  },
  'fx.pitchChorus.modDepth': {
    en: h('Pitch Chorus Mod Depth', ['How far the voices\' delays swing (up to 2 ms at 100 %), for a moving, chorused doubling.']),
    ja: h('ピッチ・コーラスのモジュレーションの深さ', ['ボイスの遅れ時間を揺らす幅です（100 % で最大 2 ms）。動きのあるコーラスらしい重なりになります。']),
  },
  'fx.pitchChorus.modRate': {
    en: h('Pitch Chorus Mod Rate', ['The speed of that swing, in cycles per second (Hz).']),
    ja: h('ピッチ・コーラスのモジュレーションの速さ', ['その揺れの速さです（1 秒あたりの周期、Hz）。']),
  },
  'fx.pitchChorus.feedback': shared.feedback('Pitch Chorus', 'ピッチ・コーラス', 'the voices repeat and climb or fall further in pitch with each pass.', '繰り返すたびにボイスの音程がさらにずれていきます。'),
  'fx.pitchChorus.mix': shared.mix('Pitch Chorus', 'ピッチ・コーラス'),
  'fx.digitalChorus.rate': shared.rate('Digital Chorus', 'デジタル・コーラス'),
  'fx.digitalChorus.depth': {
    en: h('Digital Chorus Depth', ['How far the voices\' delays swing (up to 15 ms at 100 %): small values shimmer, large ones warble.']),
    ja: h('デジタル・コーラスの深さ', ['ボイスの遅れ時間を揺らす幅です（100 % で最大 15 ms）。小さいときらめき、大きいと音程が揺れます。']),
  },
  'fx.digitalChorus.detune': {
    en: h('Digital Chorus Detune', ['How much the voices\' sweep speeds differ from one another: more detune makes the ensemble less regular and wider.']),
    ja: h('デジタル・コーラスのデチューン', ['ボイスごとの揺れの速さの違いです。大きくするほど揺れが不規則になり、アンサンブルが広がります。']),
  },
  'fx.digitalChorus.width': shared.width('Digital Chorus', 'デジタル・コーラス'),
  'fx.digitalChorus.feedback': shared.feedback('Digital Chorus', 'デジタル・コーラス', 'more gives a metallic, flanging edge.', '増やすと金属的なフランジャーのような響きになります。'),
  'fx.digitalChorus.mix': shared.mix('Digital Chorus', 'デジタル・コーラス'),
  'fx.delay.timeSync': {
    en: h('Delay Time (note value)', ['In Sync mode, the time between repeats as a note value of the tempo: the host\'s in a plug-in, a fixed 120 BPM in the standalone program. T is a triplet, a dot one and a half times the value.']),
    ja: h('ディレイ・タイム（音符単位）', ['Sync モードでの反復の間隔を、テンポに合わせた音符単位で決めます（プラグインではホストのテンポ、スタンドアロン版では固定の 120 BPM）。T は 3 連符、付点は 1.5 倍の長さです。']),
  },
  'fx.delay.timeFree': {
    en: h('Delay Time (milliseconds)', ['In Free mode, the time between repeats, in milliseconds.']),
    ja: h('ディレイ・タイム（ミリ秒）', ['Free モードでの反復の間隔です（ミリ秒）。']),
  },
  'fx.delay.feedback': shared.feedback('Delay', 'ディレイ', 'the number of repeats. At 0 % there is one echo; near 95 % the echoes ring on for a long time.', '反復の回数が決まります。0 % でエコーは 1 回、95 % 近くでは長く鳴り続けます。'),
  'fx.delay.tone': {
    en: h('Delay Tone (repeat brightness)', ['The corner of a low-pass filter on the repeats, in Hz: lower values make each echo darker than the one before, like tape.']),
    ja: h('ディレイのトーン（反復音の明るさ）', ['反復音にかかるローパス・フィルターの周波数です（Hz）。下げるほど、テープのように反復のたびに暗くなります。']),
  },
  'fx.delay.width': shared.width('Delay', 'ディレイ'),
  'fx.delay.mix': shared.mix('Delay', 'ディレイ'),
  'fx.phaser.rate': shared.rate('Phaser', 'フェイザー'),
  'fx.phaser.depth': {
    en: h('Phaser Depth', ['How far the notches sweep above and below the Center frequency.']),
    ja: h('フェイザーの深さ', ['ノッチが Center の周波数から上下に動く幅です。']),
  },
  'fx.phaser.feedback': shared.feedback('Phaser', 'フェイザー', 'more makes the notches sharper and the sweep more resonant.', '増やすとノッチが鋭くなり、うねりに癖が付きます。'),
  'fx.phaser.center': {
    en: h('Phaser Center', ['The frequency around which the notches sweep, in Hz.']),
    ja: h('フェイザーのセンター', ['ノッチが揺れる中心の周波数です（Hz）。']),
  },
  'fx.phaser.mix': shared.mix('Phaser', 'フェイザー'),
  'fx.flanger.rate': shared.rate('Flanger', 'フランジャー'),
  'fx.flanger.depth': {
    en: h('Flanger Depth', ['How far the comb sweeps from the Manual setting (up to two octaves at 100 %).']),
    ja: h('フランジャーの深さ', ['コム・フィルターが Manual の位置から動く幅です（100 % で最大 2 オクターブ）。']),
  },
  'fx.flanger.feedback': shared.feedback('Flanger', 'フランジャー', 'more makes the comb ring, up to a metallic whistle.', '増やすとコム・フィルターが共鳴し、金属的な響きになります。'),
  'fx.flanger.manual': {
    en: h('Flanger Manual (base delay)', ['The delay the sweep centres on, in milliseconds: short delays put the comb\'s teeth high and far apart, long ones low and close.']),
    ja: h('フランジャーのマニュアル（基準のディレイ）', ['揺れの中心となるディレイ時間です（ミリ秒）。短いとコムの山が高い所にまばらに、長いと低い所に密に並びます。']),
  },
  'fx.flanger.mix': shared.mix('Flanger', 'フランジャー'),
  'fx.eq3band.lowGain': eqGain('Low', '低域'),
  'fx.eq3band.lowFreq': eqFreq('Low', '低域', 'a shelf below it is raised or lowered.', 'これより下がシェルビングで上下します。'),
  'fx.eq3band.midGain': eqGain('Mid', '中域'),
  'fx.eq3band.midFreq': eqFreq('Mid', '中域', 'the centre of the bell that is raised or lowered.', '上下するピーキングの中心です。'),
  'fx.eq3band.highGain': eqGain('High', '高域'),
  'fx.eq3band.highFreq': eqFreq('High', '高域', 'a shelf above it is raised or lowered.', 'これより上がシェルビングで上下します。'),
  'fx.compressor.thresh': {
    en: h('Compressor Threshold', ['The level, in dB below full scale, above which the compressor turns the signal down.']),
    ja: h('コンプレッサーのスレッショルド', ['これを超えると音量を下げ始めるレベルです（フルスケールからの dB）。']),
  },
  'fx.compressor.ratio': {
    en: h('Compressor Ratio', ['How strongly a level over the threshold is turned down: at 4:1, 4 dB over comes out 1 dB over; at 20:1 it is nearly a limiter.']),
    ja: h('コンプレッサーのレシオ', ['スレッショルドを超えた分をどれだけ下げるかです。4:1 なら 4 dB 超えた音が 1 dB 超えに、20:1 ではほぼリミッターになります。']),
  },
  'fx.compressor.knee': {
    en: h('Compressor Knee', ['How gradually the compression sets in around the threshold, in dB: 0 dB is a hard corner, wider knees ease in.']),
    ja: h('コンプレッサーのニー', ['スレッショルド付近で圧縮がどれだけなだらかに始まるかです（dB）。0 dB で急に、広げるほど穏やかにかかります。']),
  },
  'fx.compressor.attack': {
    en: h('Compressor Attack', ['How quickly the compressor turns a loud sound down, in milliseconds: slow attacks let the start of each note through.']),
    ja: h('コンプレッサーのアタック', ['大きな音を下げ始めるまでの速さです（ミリ秒）。遅くすると音の立ち上がりが残ります。']),
  },
  'fx.compressor.release': {
    en: h('Compressor Release', ['How quickly the level comes back once the sound falls below the threshold, in milliseconds.']),
    ja: h('コンプレッサーのリリース', ['音がスレッショルドを下回ってから音量が戻るまでの速さです（ミリ秒）。']),
  },
  'fx.compressor.mix': shared.mix('Compressor', 'コンプレッサー'),
  'fx.distortion.drive': {
    en: h('Distortion Drive', ['How hard the signal is pushed into the distortion, in dB: more drive, more distortion.']),
    ja: h('ディストーションのドライブ', ['歪みに送り込む強さです（dB）。上げるほど強く歪みます。']),
  },
  'fx.distortion.output': {
    en: h('Distortion Output', ['The level after the distortion, in dB, to match the loudness with the effect off.']),
    ja: h('ディストーションの出力', ['歪ませたあとの音量です（dB）。エフェクトをオフにしたときと音量をそろえるのに使います。']),
  },
  'fx.distortion.mix': shared.mix('Distortion', 'ディストーション'),
  'fx.reverb.preDelay': {
    en: h('Reverb Pre-Delay', ['The time before the reverb begins, in milliseconds: a short gap keeps the dry sound clear in front of the space.']),
    ja: h('リバーブのプリディレイ', ['リバーブが始まるまでの時間です（ミリ秒）。少し空けると原音が響きの手前にはっきり残ります。']),
  },
  'fx.reverb.decay': {
    en: h('Reverb Decay', ['The length of the tail, in seconds, as the time it takes to fall by 60 dB. HALL follows the figure, from about 0.7 s up; PLATE and ROOM die away in about half the time shown.']),
    ja: h('リバーブのディケイ', ['残響の長さです（秒）。60 dB 下がるまでの時間で表します。HALL は表示どおり（約 0.7 秒以上）、PLATE と ROOM は表示の約半分の時間で消えます。']),
  },
  'fx.reverb.damping': {
    en: h('Reverb Damping', ['How fast the high frequencies die away in the tail: more damping, a darker and softer space.']),
    ja: h('リバーブのダンピング', ['残響の中で高域が消えていく速さです。上げるほど暗く柔らかい響きになります。']),
  },
  'fx.reverb.diffusion': {
    en: h('Reverb Diffusion', ['How densely the first reflections are smeared: low values leave separate echoes, high values a smooth wash.']),
    ja: h('リバーブのディフュージョン', ['初期の反射をどれだけ密に混ぜるかです。低いと個々の反射が聞こえ、高いとなめらかに広がります。']),
  },
  'fx.reverb.tone': {
    en: h('Reverb Tone', ['The brightness of the reverb: a low-pass on the reverb from about 1 kHz at 0 % to 16 kHz at 100 %.']),
    ja: h('リバーブのトーン', ['リバーブ音の明るさです。0 % で約 1 kHz、100 % で 16 kHz のローパス・フィルターがかかります。']),
  },
  'fx.reverb.width': shared.width('Reverb', 'リバーブ'),
  'fx.reverb.mix': shared.mix('Reverb', 'リバーブ'),
};

export const KeyHints: Readonly<Record<string, HintEntry>> = {
  patch: {
    en: h('Patch (= the unit you save and recall)', [
      'A patch holds two tones, Upper and Lower, each a complete sound with its oscillators, filter, amplifier, envelopes and LFO-1.',
      'Around the tones it keeps the patch-scope settings: key mode and split point, balance, assign mode, glide, bender, LFO-2 and aftertouch, octave shift, stereo mode, patch volume and the effect chain. Saving or loading a patch saves or loads all of it.',
    ]),
    ja: h('パッチ（保存・呼び出しの単位）', [
      'パッチはアッパーとロワーの 2 つのトーンを持ちます。トーンはオシレーター、フィルター、アンプ、エンベロープ、LFO-1 を備えた 1 つの音色です。',
      'さらにパッチ単位の設定として、キー・モードとスプリット・ポイント、バランス、アサイン・モード、グライド、ベンダー、LFO-2 とアフタータッチ、オクターブ・シフト、ステレオ・モード、パッチ・ボリューム、エフェクト・チェーンを持ちます。パッチを保存・読み込みすると、これらすべてが対象になります。',
    ]),
  },
  sysex: {
    en: h('SysEx / MIDI I/O (Roland MKS-80 compatible)', [
      'Exchanges sounds with an MKS-80 rack over its own pair of MIDI ports: every edit is sent to it as you play, the current patch can be sent whole, and complete banks can be received, saved as .mid files or imported as patches, and sent back.',
      'Choose the MIDI In and MIDI Out ports the MKS-80 is connected to in the port menu.',
    ]),
    ja: h('SysEx／MIDI 入出力（Roland MKS-80 互換）', [
      '専用の MIDI ポートで MKS-80 と音色をやりとりします。エディターでの操作はそのまま MKS-80 に送られ、今のパッチをまとめて送ることも、バンク全体を受信して .mid ファイルとして保存したりパッチとして取り込んだり、送り返したりすることもできます。',
      'MKS-80 をつないだ MIDI In と MIDI Out のポートを、ポート・メニューで選んでください。',
    ]),
  },
  hintLanguage: {
    en: h('Page Language', ['The language of the whole page: these help texts, the menus, dialogs and tooltips. Panel labels stay the same in both languages.']),
    ja: h('画面の言語', ['画面全体の言語です。このヘルプ、メニュー、ダイアログ、ツールチップが切り替わります。パネルの表記はどちらの言語でも同じです。']),
  },
  'fx.synthChorus.model': {
    en: h('Chorus Model (60 / 106)', ['Two voicings of the two-line ensemble chorus.'], [
      ['60', 'Darker and narrower, with a gentle sweep.'], ['106', 'Brighter and wider, with a deeper sweep.'],
    ]),
    ja: h('コーラス・モデル（60／106）', ['2 系統のアンサンブル・コーラスの 2 つのボイシングです。'], [
      ['60', 'やや暗めで広がりは控えめ、穏やかな揺れ。'], ['106', '明るく広がりがあり、揺れも深め。'],
    ]),
  },
  'fx.synthChorus.mode': {
    en: h('Chorus Mode (I / II / I+II)', ['The speed and depth setting of the chorus.'], [
      ['I', 'Slow and gentle.'], ['II', 'Faster and deeper.'], ['I+II', 'Both at once: a fast, shimmering ensemble.'],
    ]),
    ja: h('コーラス・モード（I／II／I+II）', ['コーラスの速さと深さを選びます。'], [
      ['I', 'ゆっくり穏やか。'], ['II', '速く深め。'], ['I+II', '両方を同時に。速くきらめくアンサンブル。'],
    ]),
  },
  'fx.studioChorus.mode': {
    en: h('Studio Chorus Mode (1 / 2 / 3 / 4)', ['Four preset characters of the studio chorus, from a subtle widening (1) to a rich, moving ensemble (4).']),
    ja: h('スタジオ・コーラス・モード（1／2／3／4）', ['スタジオ・コーラスの 4 つのキャラクターです。控えめな広がり（1）から、豊かに揺れるアンサンブル（4）まで。']),
  },
  'fx.phaser.stages': {
    en: h('Phaser Stages (4 / 6 / 8 / 12)', ['The number of all-pass stages. More stages give more notches: 4 is soft and classic, 12 deep and dramatic.']),
    ja: h('フェイザーの段数（4／6／8／12）', ['オールパス段の数です。段数が多いほどノッチが増えます。4 は穏やかで定番、12 は深く劇的です。']),
  },
  'fx.phaser.stereo': {
    en: h('Phaser Stereo Mode', ['Mono sweeps both channels together; Stereo offsets the two channels so the sweep moves across the stereo field.']),
    ja: h('フェイザーのステレオ・モード', ['Mono は左右を同じように動かし、Stereo は左右をずらしてうねりを左右に広げます。']),
  },
  'fx.phaser.sharp': {
    en: h('Phaser Notch Sharpness (Q)', ['How narrow and pronounced the notches are. Low values are smooth, high values sharp and vocal.']),
    ja: h('フェイザーのノッチの鋭さ（Q）', ['ノッチの細さと強さです。低いとなめらか、高いと鋭く声のような響きになります。']),
  },
  'fx.flanger.stereo': {
    en: h('Flanger Stereo Mode', ['Mono sweeps both channels together; Stereo sweeps them in opposite directions for a wide, swirling sound.']),
    ja: h('フランジャーのステレオ・モード', ['Mono は左右を同じように動かし、Stereo は左右を逆向きに動かして、広く渦巻くような音にします。']),
  },
  'fx.flanger.color': {
    en: h('Flanger Comb Polarity', ['Normal adds the delayed signal for a ringing, metallic comb; Inv subtracts it for a hollower, thinner sweep.']),
    ja: h('フランジャーのコム・フィルター極性', ['Normal は遅れた音を足して金属的に響かせ、Inv は差し引いて中空で細いうねりにします。']),
  },
  'fx.flanger.tzf': {
    en: h('Through-Zero Flanging', ['Lets the sweep pass through zero delay, where the two signals cancel: the deep jet-plane sweep of tape flanging.']),
    ja: h('スルー・ゼロ・フランジング', ['ディレイ時間がゼロを通り抜けるようにうねらせ、その瞬間に 2 つの音が打ち消し合います。テープ・フランジングのような深いジェット音になります。']),
  },
  'fx.pitchChorus.pitchA': {
    en: h('Voice A Pitch Detune', ['The fixed pitch offset of the first chorus voice, in cents. Small offsets thicken, larger ones give a detuned doubling.']),
    ja: h('ボイス A のピッチ・デチューン', ['1 つ目のコーラス・ボイスの音程のずれ（セント）です。少しずらすと厚みが増し、大きくずらすとはっきりしたダブリングになります。']),
  },
  'fx.pitchChorus.pitchB': {
    en: h('Voice B Pitch Detune', ['The fixed pitch offset of the second chorus voice, in cents; setting it opposite to Voice A widens the sound evenly.']),
    ja: h('ボイス B のピッチ・デチューン', ['2 つ目のコーラス・ボイスの音程のずれ（セント）です。ボイス A と逆向きに設定すると、左右均等に広がります。']),
  },
  'fx.digitalChorus.voices': {
    en: h('Voice Count (1 / 2 / 3 / 4)', ['How many delayed copies make up the chorus. More voices sound denser and more ensemble-like.']),
    ja: h('ボイス数（1／2／3／4）', ['コーラスを作る遅延音の数です。増やすほど密度が上がり、アンサンブルらしくなります。']),
  },
  'fx.delay.mode': {
    en: h('Delay Mode (Sync / Free)', ['Sync sets the delay time in note values of the tempo (the host\'s in a plug-in, a fixed 120 BPM in the standalone program); Free sets it in milliseconds.']),
    ja: h('ディレイ・モード（Sync／Free）', ['Sync ではディレイ・タイムをテンポに合わせた音符単位で（プラグインではホストのテンポ、スタンドアロン版では固定の 120 BPM）、Free ではミリ秒で設定します。']),
  },
  'fx.delay.stereo': {
    en: h('Delay Stereo Mode', ['Mono repeats in the centre; Ping-Pong bounces the repeats between left and right.']),
    ja: h('ディレイのステレオ・モード', ['Mono は中央で繰り返し、Ping-Pong は反復音を左右交互に飛ばします。']),
  },
  'fx.reverb.mode': {
    en: h('Reverb Mode (Hall / Plate / Room)', ['The kind of space.'], [
      ['Hall', 'A large, smooth concert hall.'], ['Plate', 'A bright, dense plate, classic on voices and leads.'], ['Room', 'A small, close room.'],
    ]),
    ja: h('リバーブ・モード（Hall／Plate／Room）', ['響きの種類を選びます。'], [
      ['Hall', '広くなめらかなコンサート・ホール。'], ['Plate', '明るく密度の高いプレート。リードやボーカルの定番。'], ['Room', '小さく近い部屋。'],
    ]),
  },
  'fx.distortion.algo': {
    en: h('Distortion Algorithm', ['The character of the distortion.'], [
      ['Clip', 'Hard clipping: aggressive and buzzy.'], ['Overdrive', 'Soft clipping that grows with the drive.'],
      ['Waveshaper', 'Folds the wave for bright, synthetic edges.'], ['Tube', 'Warm, uneven saturation.'], ['Tape', 'Gentle compression and rounding.'],
    ]),
    ja: h('ディストーションのアルゴリズム', ['歪みのキャラクターを選びます。'], [
      ['Clip', 'ハード・クリップ。攻撃的でざらついた音。'], ['Overdrive', 'ドライブに応じて深まるソフト・クリップ。'],
      ['Waveshaper', '波形を折り返し、明るく人工的なエッジを付けます。'], ['Tube', '暖かく倍音の多い真空管風の飽和。'], ['Tape', 'テープのような穏やかな圧縮と丸み。'],
    ]),
  },
  'fx.compressor.mode': {
    en: h('Compressor Character (Clean / Opto / FET / Vari-Mu)', ['How the compressor reacts and colours the sound.'], [
      ['Clean', 'Transparent control of the level.'], ['Opto', 'Smooth, program-dependent release.'],
      ['FET', 'Fast and punchy.'], ['Vari-Mu', 'Gentle, thick glue.'],
    ]),
    ja: h('コンプレッサーのキャラクター（Clean／Opto／FET／Vari-Mu）', ['コンプレッサーの反応と音色への影響を選びます。'], [
      ['Clean', '色付けの少ない、素直な音量制御。'], ['Opto', '入力に応じてなめらかに戻るリリース。'],
      ['FET', '速くパンチのある効き。'], ['Vari-Mu', '穏やかで、音をまとめる太い効き。'],
    ]),
  },
  'fx.arp.mode': {
    en: h('Arpeggio Mode', ['The order in which the held notes are played.'], [
      ['Up', 'Lowest to highest.'], ['Down', 'Highest to lowest.'], ['Up-Down', 'Up, then back down.'],
      ['Random', 'In random order.'], ['Played', 'In the order the keys were pressed.'], ['Chord', 'All held notes together on every step.'],
    ]),
    ja: h('アルペジオ・モード', ['押さえた音を鳴らす順番を選びます。'], [
      ['Up', '低い音から高い音へ。'], ['Down', '高い音から低い音へ。'], ['Up-Down', '上がってから下がります。'],
      ['Random', 'ランダムな順番で。'], ['Played', '鍵盤を押した順番で。'], ['Chord', '毎ステップ、押さえた音をすべて同時に。'],
    ]),
  },
  'fx.arp.range': {
    en: h('Octave Range (1..4)', ['How many octaves the pattern climbs before it starts again.']),
    ja: h('オクターブ・レンジ（1〜4）', ['パターンが何オクターブ分上がってから最初に戻るかを決めます。']),
  },
  'fx.arp.rate': {
    en: h('Step Rate (note value of the tempo)', ['The length of each step as a note value of the tempo: the host\'s in a plug-in (locked to its beats while its transport runs), a fixed 120 BPM in the standalone program.']),
    ja: h('ステップ・レート（テンポの音符単位）', ['1 ステップの長さを、テンポに合わせた音符単位で決めます。プラグインではホストのテンポ（トランスポートの再生中はその拍にそろいます）、スタンドアロン版では固定の 120 BPM です。']),
  },
  'fx.arp.gate': {
    en: h('Gate Length (% of step)', ['How long each note sounds within its step: short for staccato, 100 % for legato.']),
    ja: h('ゲート・レングス（ステップに対する %）', ['各ステップの中で音が鳴る長さです。短くするとスタッカート、100 % でレガートになります。']),
  },
  'fx.arp.swing': {
    en: h('Swing (50..75%)', ['Delays every second step for a shuffled feel. 50 % is straight; 66 % is a triplet shuffle.']),
    ja: h('スウィング（50〜75%）', ['偶数番目のステップを遅らせて跳ねたノリにします。50 % でイーブン、66 % で 3 連のシャッフルです。']),
  },
  'fx.arp.hold': {
    en: h('Hold (latch)', ['When On, the pattern keeps playing after you let go of the keys; a new chord replaces it.']),
    ja: h('ホールド（ラッチ）', ['On のとき、鍵盤を離してもパターンが続きます。新しい和音を押すと入れ替わります。']),
  },
  ...EffectKnobHints,
};
