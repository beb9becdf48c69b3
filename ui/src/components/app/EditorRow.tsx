// One row of a dialog form: a right-aligned label column (with a red mark for required fields) and the field.
import type { ReactNode } from 'react';
import './editorRow.css';

export function EditorRow({
  label,
  htmlFor,
  required,
  children,
}: {
  label: string;
  /** The field's id; a row of several controls (a group) has none. */
  htmlFor?: string;
  required?: boolean;
  children: ReactNode;
}) {
  return (
    <div className="editor-row">
      <label className={required ? 'editor-row-label editor-row-label-required' : 'editor-row-label'} htmlFor={htmlFor}>
        {label}
      </label>
      <div className="editor-row-field">{children}</div>
    </div>
  );
}
