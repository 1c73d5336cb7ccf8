// The message table: dialog titles and bodies, tooltips, menu entries and buttons, in both
// languages. Placeholders are words in braces ({n}, {path}, {err}, {ids}, {p}, {patchDir}).

export interface LocalizedText {
  en: string;
  ja: string;
}

export const UiTexts = {
  effectChainLockLocked: {
    en: "Chain locked: patch load preserves effects",
    ja: "チェイン固定中: パッチ切替時もエフェクトを保持",
  },
  effectChainLockUnlocked: {
    en: "Lock chain to preserve effects across patch loads",
    ja: "エフェクトを固定: パッチ切替時もエフェクトを保持",
  },
  effectChainCopy: {
    en: "Copy the entire effect chain",
    ja: "エフェクトチェーン全体をコピー",
  },
  effectChainPaste: {
    en: "Paste the entire effect chain",
    ja: "エフェクトチェーン全体をペースト",
  },
  moduleParamsCopy: {
    en: "Copy this module's parameters",
    ja: "このモジュールの設定をコピー",
  },
  moduleParamsPaste: {
    en: "Paste parameters into this module",
    ja: "このモジュールに設定をペースト",
  },
  clipboardCopyFailedTitle: {
    en: "Couldn't copy",
    ja: "コピーできませんでした",
  },
  clipboardCopyFailedBody: {
    en: "Failed to write to the clipboard.",
    ja: "クリップボードに書き込めませんでした。",
  },
  clipboardPasteFailedTitle: {
    en: "Couldn't paste",
    ja: "ペーストできませんでした",
  },
  clipboardReadFailedBody: {
    en: "Failed to read the clipboard.",
    ja: "クリップボードを読み取れませんでした。",
  },
  midiLearnEntryTooltip: {
    en: "Assign external MIDI CC to controls",
    ja: "外部MIDI CCによるコントロール設定",
  },
  midiLearnSetDefaultTooltip: {
    en: "Keep the current MIDI map as the default: new plug-in instances and every start of the standalone program begin with it. Without it, learned assignments last only for this session (a plug-in keeps them in its host's project).",
    ja: "現在のMIDIマップをデフォルトとして保存します。新しいプラグインのインスタンスとスタンドアロン版の起動時はこのマップで始まります。保存しない割り当ては今回のセッション限りです(プラグインではホストのプロジェクトに保存されます)。",
  },
  midiLearnSetDefaultDone: {
    en: "Saved as the default MIDI map: new instances and the next start begin with it.",
    ja: "デフォルトのMIDIマップとして保存しました。新しいインスタンスと次回の起動はこのマップで始まります。",
  },
  midiLearnSetDefaultFailed: {
    en: "The default MIDI map was not saved: {message}",
    ja: "デフォルトのMIDIマップを保存できませんでした。理由はログに記録されています。",
  },
  midiLearnKnobModeTooltip: {
    en: "How incoming CC values are applied to controls",
    ja: "受信CC値をコントロールへ反映する方式",
  },
  knobModeJumpDesc: {
    en: "Jump straight to the incoming value",
    ja: "受信値へ即座にジャンプ",
  },
  knobModePickupDesc: {
    en: "Respond after the knob passes the current value",
    ja: "ノブが現在値と一致してから反応",
  },
  knobModeScalingDesc: {
    en: "Scale movement relative to the current value",
    ja: "現在値から相対的にスケール",
  },
  presetSaveAs: {
    en: "Save as…",
    ja: "名前を付けて保存…",
  },
  presetLoad: {
    en: "Load tone from a patch…",
    ja: "パッチからトーンを読み込む…",
  },
  presetPrevInFolder: {
    en: "Previous in folder",
    ja: "フォルダ内で前へ",
  },
  presetNextInFolder: {
    en: "Next in folder",
    ja: "フォルダ内で次へ",
  },
  toneNavPrev: {
    en: "Previous tone",
    ja: "前のトーン",
  },
  toneNavNext: {
    en: "Next tone",
    ja: "次のトーン",
  },
  toneLinked: {
    en: "Linked: edits mirror to both slots",
    ja: "リンク中: 編集が両スロットに反映される",
  },
  toneUnlinked: {
    en: "Unlinked: edit slots independently",
    ja: "リンク解除中: 各スロットを独立に編集",
  },
  expandTones: {
    en: "Expand: edit Upper and Lower simultaneously",
    ja: "展開: アッパーとロワーを同時に編集",
  },
  collapseTones: {
    en: "Collapse: switch Upper / Lower with tabs",
    ja: "折りたたむ: アッパー / ロワーをタブで切替",
  },
  expandTonesUnavailable: {
    en: "Screen too short to expand — use the Upper / Lower tabs instead",
    ja: "画面が低いため展開できません — アッパー / ロワーはタブで切り替えてください",
  },
  resize: {
    en: "Resize",
    ja: "リサイズ",
  },
  flowOverlayToggleOn: {
    en: "Signal flow overlay: ON",
    ja: "信号フロー オーバーレイ: ON",
  },
  flowOverlayToggleOff: {
    en: "Signal flow overlay: OFF  (click to enable)",
    ja: "信号フロー オーバーレイ: OFF  (クリックで有効化)",
  },
  manualTooltip: {
    en: "User Manual",
    ja: "ユーザーマニュアル",
  },
  manualOnline: {
    en: "Online manual",
    ja: "オンラインマニュアル",
  },
  manualPdf: {
    en: "Open PDF manual",
    ja: "PDFマニュアルを開く",
  },
  aboutCopyright: {
    en: "Copyright © 2026 {maker}",
    ja: "Copyright © 2026 {maker}",
  },
  aboutLicense: {
    en: "{product} is free software: you may share and change it under the GNU General Public License, version 3 or (at your option) any later version (GPL-3.0-or-later). It comes with no warranty.",
    ja: "{product} はフリー・ソフトウェアです。GNU 一般公衆利用許諾書（GPL）バージョン 3、または（お好みで）それ以降のバージョン（GPL-3.0-or-later）の条件で、再配布・改変できます。無保証です。",
  },
  aboutCoreLibraries: {
    en: "Core Libraries",
    ja: "使用しているライブラリー",
  },
  aboutFrontendDependencies: {
    en: "Frontend Dependencies",
    ja: "エディター画面のパッケージ",
  },
  aboutPackage: {
    en: "Package",
    ja: "パッケージ",
  },
  aboutPackageLicense: {
    en: "License",
    ja: "ライセンス",
  },
  aboutPublisher: {
    en: "Publisher",
    ja: "公開者",
  },
  aboutRepository: {
    en: "Repository",
    ja: "リポジトリ",
  },
  aboutClose: {
    en: "Close",
    ja: "閉じる",
  },
  manualErrorTitle: {
    en: "Manual not opened",
    ja: "マニュアルを開けません",
  },
  manualErrorFallback: {
    en: "The manual could not be opened.",
    ja: "マニュアルを開けませんでした。",
  },
  manualNotFound: {
    en: "The manual {path} was not found. It is installed beside the program or in /usr/share/doc/Morva-7.",
    ja: "マニュアル {path} が見つかりません。マニュアルはプログラムと同じフォルダーか /usr/share/doc/Morva-7 に入っています。",
  },
  manualNoOpener: {
    en: "The manual {path} could not be opened: no application for PDF files answered.",
    ja: "マニュアル {path} を開けませんでした。PDF ファイルを開くアプリケーションが応答しませんでした。",
  },
  manualNoDesktop: {
    en: "Nothing here can open files: the manual is {path}.",
    ja: "ここではファイルを開けません。マニュアルは {path} にあります。",
  },
  dialogOk: {
    en: "OK",
    ja: "OK",
  },
  dialogCancel: {
    en: "Cancel",
    ja: "キャンセル",
  },
  dialogContinue: {
    en: "Continue",
    ja: "続行",
  },
  sysexDumpErrorTitle: {
    en: "MIDI dump failed",
    ja: "MIDI 送信に失敗しました",
  },
  sysexDumpErrorContent: {
    en: "Failed to build APR sequence.",
    ja: "APR シーケンスの構築に失敗しました。",
  },
  sysexImportErrorTitle: {
    en: "SysEx import error",
    ja: "SysEx インポートエラー",
  },
  sysexImportPayloadEmpty: {
    en: "Failed to receive import payload from host.",
    ja: "インポートデータをホストから受信できませんでした。",
  },
  sysexImportNoDat: {
    en: "No MKS-80 DAT messages found in file.",
    ja: "ファイル内に MKS-80 DAT メッセージが見つかりませんでした。",
  },
  sysexImportForeignManufacturer: {
    en: "SysEx messages were found, but the manufacturer ID is not Roland (found: {ids}). This file is not a Roland MKS-80 bulk dump.",
    ja: "SysEx メッセージは見つかりましたが、メーカー ID が Roland と異なります (検出: {ids})。Roland MKS-80 のバルクダンプではありません。",
  },
  sysexImportNoDatInSysex: {
    en: "SysEx messages were found, but none of them is an MKS-80 bulk dump (DAT) or patch dump (APR) message.",
    ja: "SysEx メッセージは見つかりましたが、MKS-80 バルクダンプ (DAT) / パッチダンプ (APR) メッセージが含まれていません。",
  },
  sysexImportIprOnly: {
    en: "This file contains only MKS-80 individual parameter changes (IPR) — e.g. a recording of knob movements. It does not contain complete patch data that can be imported.",
    ja: "このファイルには MKS-80 の個別パラメータ変更 (IPR) のみが含まれています (例: ツマミ操作の録音)。取り込める完全なパッチデータは含まれていません。",
  },
  sysexImportAprUnusable: {
    en: "MKS-80 patch dump (APR) messages were found, but no complete patch could be reconstructed. The file may be truncated or corrupted.",
    ja: "MKS-80 パッチダンプ (APR) メッセージは見つかりましたが、完全なパッチを復元できませんでした。ファイルが途中で切れているか、破損している可能性があります。",
  },
  sysexImportDatUnusable: {
    en: "MKS-80 DAT messages were found, but no valid patch data could be decoded. The file may be corrupted.",
    ja: "MKS-80 DAT メッセージは見つかりましたが、有効なパッチデータをデコードできませんでした。ファイルが破損している可能性があります。",
  },
  sysexImportDecodeFailed: {
    en: "Decode failed: {err}",
    ja: "デコードに失敗しました: {err}",
  },
  sysexImportWriteFailed: {
    en: "Failed to write files.",
    ja: "ファイルの書き出しに失敗しました。",
  },
  sysexImportCompleteTitle: {
    en: "SysEx import complete",
    ja: "SysEx インポート完了",
  },
  sysexImportCompleteContent: {
    en: "Wrote {p} patches.\nFolder: {patchDir}",
    ja: "パッチを {p} 件書き出しました。\nフォルダ: {patchDir}",
  },
  sysexExportErrorTitle: {
    en: "SysEx export error",
    ja: "SysEx エクスポートエラー",
  },
  sysexExportEncodeFailed: {
    en: "Encode failed: {err}",
    ja: "エンコードに失敗しました: {err}",
  },
  sysexExportFailedFallback: {
    en: "Export failed.",
    ja: "エクスポートに失敗しました。",
  },
  sysexImportFailedFallback: {
    en: "Import failed.",
    ja: "インポートに失敗しました。",
  },
  sysexExportCompleteTitle: {
    en: "SysEx export complete",
    ja: "SysEx エクスポート完了",
  },
  sysexExportCompleteContent: {
    en: "Wrote to {path}.",
    ja: "{path} に書き出しました。",
  },
  sysexExportCurrentPatch: {
    en: "Save current patch as .mid",
    ja: "現在のパッチを.midで保存",
  },
  sysexExportBankBuilder: {
    en: "Create .mid with Bank Builder…",
    ja: "バンクビルダーで.midを作成…",
  },
  bankBuilderTitle: {
    en: "Bank Builder — MKS-80 8 bank (64 patches + 64 tones)",
    ja: "バンクビルダー — MKS-80用 8バンクを作成 (64 パッチ + 64 トーン)",
  },
  bankBuilderDesc: {
    en: "Choose up to 32 patches (11–48). Each fills two tone slots (Upper/Lower). Slots 51–88 are dummy (Init).",
    ja: "最大 32 パッチ (11〜48) を格納できます。各パッチが 2 つのトーン枠 (Upper/Lower) を使用します。51〜88 はダミー (Init)。",
  },
  bankBuilderColPatch: {
    en: "PATCH",
    ja: "PATCH",
  },
  bankBuilderColTone: {
    en: "TONE",
    ja: "TONE",
  },
  bankBuilderInit: {
    en: "Init",
    ja: "Init",
  },
  bankBuilderDummy: {
    en: "Dummy",
    ja: "Dummy",
  },
  bankBuilderResetToInit: {
    en: "Reset to Init",
    ja: "Init に戻す",
  },
  bankBuilderCreate: {
    en: "Create .mid",
    ja: ".mid を作成",
  },
  bankBuilderInitMissing: {
    en: "Init patch could not be loaded. Cannot build the bank.",
    ja: "Init パッチを読み込めなかったため、バンクを作成できません。",
  },
  presetErrorTitle: {
    en: "Preset error",
    ja: "プリセットエラー",
  },
  presetErrorFallback: {
    en: "Preset operation failed.",
    ja: "プリセット操作に失敗しました。",
  },
  sysexImportFromFile: {
    en: "From file…",
    ja: "ファイルから読み込み…",
  },
  sysexImportFromHardware: {
    en: "From MKS-80…",
    ja: "実機 MKS-80 から受信…",
  },
  mksBulkDumpWaitingTitle: {
    en: "Waiting for MKS-80",
    ja: "MKS-80 からの受信中",
  },
  mksBulkDumpWaitingContent: {
    en: "Sent a bulk dump request (RQF) to MKS-80. Waiting for response…\n\nIf nothing arrives within 5 seconds, the request will time out.",
    ja: "MKS-80 にバルクダンプ要求 (RQF) を送信しました。応答を待っています…\n\n5 秒以内に応答がない場合はタイムアウトします。",
  },
  mksBulkDumpReceivedTitle: {
    en: "MKS-80 bulk dump received",
    ja: "MKS-80 ダンプ受信完了",
  },
  mksBulkDumpReceivedContent: {
    en: "Received {n} DAT messages from MKS-80. Choose how to save:",
    ja: "MKS-80 から {n} 個の DAT メッセージを受信しました。保存形式を選択してください。",
  },
  mksBulkDumpChoicePatchTone: {
    en: "Patch files (.mvp)",
    ja: "パッチファイル (.mvp)",
  },
  mksBulkDumpChoiceMid: {
    en: "MIDI File (.mid)",
    ja: "MIDI ファイル (.mid)",
  },
  mksBulkDumpErrorTitle: {
    en: "MKS-80 bulk dump error",
    ja: "MKS-80 ダンプエラー",
  },
  mksBulkDumpTimeoutMessage: {
    en: "MKS-80 did not respond within 5 seconds.\n\nCheck:\n  • MKS-80 is powered on\n  • MIDI cables are connected to this plug-in / standalone’s MIDI in & out\n  • MIDI FUNCTION is set to III\n  • MIDI channel matches MKS-80’s Basic Channel",
    ja: "MKS-80 から 5 秒以内に応答がありませんでした。\n\n確認:\n  • MKS-80 の電源\n  • MIDI ケーブルがプラグイン / Standalone の MIDI IN/OUT に正しく接続されているか\n  • MIDI FUNCTION が III になっているか\n  • MIDI チャンネルが MKS-80 の Basic Channel と一致しているか",
  },
  mksBulkDumpFailedFallback: {
    en: "Bulk dump request failed.",
    ja: "バルクダンプ要求に失敗しました。",
  },
  mksBulkDumpMidSaveCompleteTitle: {
    en: "MKS-80 backup saved",
    ja: "MKS-80 バックアップ保存完了",
  },
  mksBulkDumpMidSaveCompleteContent: {
    en: "Saved {n} DAT messages to:\n{path}",
    ja: "{n} 個の DAT メッセージを以下に保存しました:\n{path}",
  },
  sysexDumpFromCurrentPatch: {
    en: "Send current patch (APR)…",
    ja: "現在のパッチを MKS-80 にダンプ…",
  },
  sysexDumpFromMidFile: {
    en: "Send a .mid file to MKS-80…",
    ja: ".mid ファイルを選択して MKS-80 にダンプ…",
  },
  midiPortMenuTooltip: {
    en: "MIDI ports for MKS-80",
    ja: "MKS-80 用 MIDI ポート",
  },
  midiPortInLabel: {
    en: "MIDI In",
    ja: "MIDI In",
  },
  midiPortOutLabel: {
    en: "MIDI Out",
    ja: "MIDI Out",
  },
  midiPortUnitLabel: {
    en: "MIDI Ch",
    ja: "MIDI Ch",
  },
  midiPortNone: {
    en: "(none)",
    ja: "(なし)",
  },
  midiPortNoDevices: {
    en: "(no devices)",
    ja: "(デバイスなし)",
  },
  midiPortBusyTitle: {
    en: "MIDI Port",
    ja: "MIDI ポート",
  },
  midiPortOpenFailed: {
    en: "The port could not be selected because it is already in use.",
    ja: "ポートが既に使用中のため選択できません",
  },
  midiPortServerStopped: {
    en: "The MIDI server (JACK) stopped and took the port \"{name}\" with it. It opens again by itself when the server is back.",
    ja: "MIDI サーバー (JACK) が停止したため、ポート \"{name}\" が閉じられました。サーバーが戻ると自動的に開き直します。",
  },
  midiPortUnplugged: {
    en: "The port \"{name}\" went away (was its interface unplugged?). It opens again by itself when it is back.",
    ja: "ポート \"{name}\" が見つからなくなりました (インターフェースが外されましたか?)。戻ると自動的に開き直します。",
  },
  midiPortSharedLink: {
    en: "Another Morva-7 is linked to the MKS-80 on \"{name}\" (a second instance, or the standalone program beside the plug-in). A backup or restore is answered only by the Morva-7 that started it, and a dump started on the MKS-80 goes to one of them. While one is in a transfer with the MKS-80, the other's requests wait until it has ended.",
    ja: "ポート \"{name}\" の MKS-80 には、別の Morva-7 (2 つ目のインスタンス、またはプラグインと同時に起動したスタンドアロン版) も接続されています。バックアップと復元には、それを始めた Morva-7 だけが応答します。MKS-80 本体から始めたダンプは、どちらか一方だけが受け取ります。一方が MKS-80 と転送中の間は、もう一方の要求はその転送が終わるまで行えません。",
  },
  dumpMidFilePrepareTitle: {
    en: "Prepare MKS-80 for bulk load",
    ja: "MKS-80 をバルクロードの状態にしてください",
  },
  dumpMidFilePrepareContent: {
    en: "Before continuing, set up the MKS-80 panel:\n\n  1. Set S/L (Save/Load) mode to MIDI.\n  2. Set MIDI FUNCTION to III.\n  3. Switch the MEMORY PROTECT switch to OFF.\n\nWhen ready, choose how to load:\n  • Whole memory  : hold LOAD and press EXECUTE.\n  • One bank only : hold LOAD, press the bank button to select, then press EXECUTE.\n\nClick Continue, pick the .mid / .syx file, and Morva-7 will wait for the LOAD button press.",
    ja: "MKS-80 本体を以下の状態にしてください:\n\n  1. S/L (Save/Load) モードを MIDI 側にしてください\n  2. MIDI FUNCTION を III にしてください\n  3. メモリープロテクトスイッチを OFF にしてください\n\n準備ができたら、ロード方法を選んでください:\n  • メモリー全体を上書き  : LOAD ボタンを押したまま EXECUTE ボタンを押す\n  • 指定のバンクのみ      : LOAD ボタンを押したまま、バンクボタンでロード先を指定し、EXECUTE ボタンを押す\n\n[続行] を押すと .mid / .syx ファイル選択へ進み、Morva-7 は LOAD ボタンが押されるのを待ちます。",
  },
  dumpMidFileWaitingTitle: {
    en: "Waiting for MKS-80 LOAD",
    ja: "MKS-80 の LOAD 操作を待っています",
  },
  dumpMidFileWaitingContent: {
    en: "File loaded. Morva-7 is now waiting for MKS-80 to send an RQF (= you pressed LOAD + EXECUTE).\n\nThe handshake will run automatically once the request arrives.",
    ja: "ファイルを読み込みました。MKS-80 から RQF (LOAD+EXECUTE 押下) を受信するのを待っています。\n\n要求を受信すると自動でハンドシェイク送信が始まります。",
  },
  dumpMidFileSendingTitle: {
    en: "Sending the file to the MKS-80",
    ja: "MKS-80 にファイルを送信しています",
  },
  dumpMidFileSendingContent: {
    en: "The MKS-80 asked for the file (LOAD + EXECUTE): sending {n} DAT messages, one for each acknowledgement.\n\nCancel stops the transfer; the MKS-80 then keeps its memory as it was.",
    ja: "MKS-80 からファイルの要求 (LOAD+EXECUTE) を受信しました: {n} 個の DAT メッセージを応答ごとに 1 つずつ送信しています。\n\n[キャンセル] で転送を中止すると、MKS-80 のメモリーは元のままです。",
  },
  dumpMidFileCompleteTitle: {
    en: "MKS-80 bulk load complete",
    ja: "MKS-80 バルクロード完了",
  },
  dumpMidFileCompleteContent: {
    en: "Sent {n} DAT messages to MKS-80 successfully.\n\nWhen you’re done:\n  • Switch the MEMORY PROTECT switch back to ON.\n  • Return MIDI FUNCTION to I or II as needed.",
    ja: "MKS-80 へ {n} 個の DAT メッセージを送信しました。\n\n作業後の確認:\n  • 本体背面のメモリープロテクトスイッチを ON に戻してください\n  • 必要に応じて MIDI FUNCTION を I または II に戻してください",
  },
  dumpMidFileErrorTitle: {
    en: "Bulk load to MKS-80 failed",
    ja: "MKS-80 へのバルクロードに失敗しました",
  },
  dumpMidFileDamaged: {
    en: "The file was not sent: {err}.\n\nNothing was sent to the MKS-80; its memory is unchanged.",
    ja: "ファイルは送信されませんでした: {err}。\n\nMKS-80 には何も送信していません。メモリーは変更されていません。",
  },
  dumpMidFileFailedFallback: {
    en: "Bulk load failed.",
    ja: "バルクロードに失敗しました。",
  },
  dumpMidFilePartialTitle: {
    en: "Restore only part of the MKS-80 memory?",
    ja: "MKS-80 のメモリーの一部だけを復元しますか?",
  },
  dumpMidFilePartialContent: {
    en: "This file holds {n} of the 16 memory blocks of a whole backup.\n\nSending it writes {written} (patches and tones {writtenSets}) and leaves {kept} (patches and tones {keptSets}) as they are on the MKS-80.",
    ja: "このファイルには、完全なバックアップの 16 メモリーブロックのうち {n} ブロックしか含まれていません。\n\n送信すると {written} (パッチとトーン {writtenSets}) を書き換え、{kept} (パッチとトーン {keptSets}) は MKS-80 上でそのまま残ります。",
  },
  dumpMidFilePartialSend: {
    en: "Write {written}",
    ja: "{written} を書き込む",
  },
  dumpMidFileBlock: {
    en: "block {a}",
    ja: "ブロック {a}",
  },
  dumpMidFileBlocks: {
    en: "blocks {a}–{b}",
    ja: "ブロック {a}–{b}",
  },
} as const satisfies Record<string, LocalizedText>;

export type UiTextKey = keyof typeof UiTexts;
