// A row of exclusive buttons (oversampling, polyphony): the selected index is round(v × (n − 1)).
import { memo, useRef } from 'react';
import { useParamStore } from '../stores/paramStore';
import { colors, sizes, spacing } from '../theme';
import { HintLabel } from './HintLabel';
import { buttonStyle } from './OptionSelector';
import { ruleClass } from './sharedRules';
import { useModuleRegistration, useParamIndex, useParamView } from './paramHooks';

export interface ToggleRowProps {
  param: number;
  label: string;
}

export const ToggleRow = memo(function ToggleRow({ param, label }: ToggleRowProps) {
  const index = useParamIndex(param);
  const view = useParamView(index);
  const group = useRef<HTMLDivElement>(null);
  const moduleId = useModuleRegistration(group, index, 'toggle');
  const labels = view.display.enumLabels ?? [];
  const n = labels.length;
  const enabled = view.meta !== undefined && n > 1;
  const selected = n > 1 ? Math.round(Math.min(1, Math.max(0, view.value)) * (n - 1)) : -1;
  const choose = (i: number) => {
    if (!enabled || i === selected) return;
    const store = useParamStore.getState();
    store.beginGesture(index);
    store.setFromUI(index, i / (n - 1));
    store.endGesture(index);
  };
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: spacing.medium }}>
      <HintLabel text={label} hintKey={param} style={{ fontSize: sizes.knobLabelLarge, color: colors.text }} />
      <div ref={group} role="radiogroup" aria-label={label} data-module-id={moduleId} style={{ display: 'flex', gap: spacing.tight }}>
        {labels.map((text, i) => (
          <button
            key={text}
            type="button"
            role="radio"
            aria-checked={enabled && i === selected}
            disabled={!enabled}
            onClick={() => choose(i)}
            className={ruleClass.optionButton}
            style={buttonStyle(enabled && i === selected, enabled, sizes.selectorButtonWidth * 0.75, sizes.selectorButtonHeight)}
          >
            {text}
          </button>
        ))}
      </div>
    </div>
  );
});
