// The rich-text editor with its toolbar: bold, italic, underline, strike-through, two heading levels and two
// kinds of list. Its own chunk: the screen loads it only when the editor opens.
import {
  BoldOutlined,
  ItalicOutlined,
  OrderedListOutlined,
  StrikethroughOutlined,
  UnderlineOutlined,
  UnorderedListOutlined,
} from '@ant-design/icons';
import { Placeholder } from '@tiptap/extensions';
import { EditorContent, useEditor, useEditorState, type Editor } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import { Button, Tooltip } from 'antd';
import type { ReactNode } from 'react';

interface ToolbarButton {
  key: string;
  label: string;
  icon: ReactNode;
  active: (editor: Editor) => boolean;
  run: (editor: Editor) => void;
}

const GROUPS: ToolbarButton[][] = [
  [
    {
      key: 'bold',
      label: '粗体',
      icon: <BoldOutlined />,
      active: (e) => e.isActive('bold'),
      run: (e) => e.chain().focus().toggleBold().run(),
    },
    {
      key: 'italic',
      label: '斜体',
      icon: <ItalicOutlined />,
      active: (e) => e.isActive('italic'),
      run: (e) => e.chain().focus().toggleItalic().run(),
    },
    {
      key: 'underline',
      label: '下划线',
      icon: <UnderlineOutlined />,
      active: (e) => e.isActive('underline'),
      run: (e) => e.chain().focus().toggleUnderline().run(),
    },
    {
      key: 'strike',
      label: '删除线',
      icon: <StrikethroughOutlined />,
      active: (e) => e.isActive('strike'),
      run: (e) => e.chain().focus().toggleStrike().run(),
    },
  ],
  [
    {
      key: 'h1',
      label: 'H1 一级标题',
      icon: <span className="rich-editor-heading">H1</span>,
      active: (e) => e.isActive('heading', { level: 1 }),
      run: (e) => e.chain().focus().toggleHeading({ level: 1 }).run(),
    },
    {
      key: 'h2',
      label: 'H2 二级标题',
      icon: <span className="rich-editor-heading">H2</span>,
      active: (e) => e.isActive('heading', { level: 2 }),
      run: (e) => e.chain().focus().toggleHeading({ level: 2 }).run(),
    },
  ],
  [
    {
      key: 'ordered',
      label: '有序列表',
      icon: <OrderedListOutlined />,
      active: (e) => e.isActive('orderedList'),
      run: (e) => e.chain().focus().toggleOrderedList().run(),
    },
    {
      key: 'bullet',
      label: '无序列表',
      icon: <UnorderedListOutlined />,
      active: (e) => e.isActive('bulletList'),
      run: (e) => e.chain().focus().toggleBulletList().run(),
    },
  ],
];

const ALL_BUTTONS = GROUPS.flat();

export default function RichTextEditor({
  initialHtml,
  onChange,
}: {
  /** Already sanitised. Read when the editor is made; the dialog makes a new one each time it opens. */
  initialHtml: string;
  onChange: (html: string) => void;
}) {
  const editor = useEditor({
    extensions: [
      StarterKit.configure({
        heading: { levels: [1, 2] },
        blockquote: false,
        code: false,
        codeBlock: false,
        horizontalRule: false,
        link: false,
      }),
      Placeholder.configure({ placeholder: '记录你的思考…' }),
    ],
    content: initialHtml,
    immediatelyRender: false,
    editorProps: { attributes: { class: 'rich-editor-content', 'aria-label': '思考内容', role: 'textbox' } },
    onUpdate: ({ editor: e }) => onChange(e.getHTML()),
  });
  const active = useEditorState({
    editor,
    selector: ({ editor: e }) => (e ? ALL_BUTTONS.map((b) => b.active(e)) : ALL_BUTTONS.map(() => false)),
  });

  if (!editor) return <div className="rich-editor-pending" />;
  return (
    <div className="rich-editor">
      <div className="rich-editor-toolbar" role="toolbar" aria-label="格式">
        {GROUPS.map((group, g) => (
          <div key={g} className="rich-editor-group">
            {group.map((button) => {
              const on = active?.[ALL_BUTTONS.indexOf(button)] ?? false;
              return (
                <Tooltip key={button.key} title={button.label}>
                  <Button
                    size="small"
                    type={on ? 'primary' : 'text'}
                    aria-label={button.label}
                    aria-pressed={on}
                    icon={button.icon}
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => button.run(editor)}
                  />
                </Tooltip>
              );
            })}
          </div>
        ))}
      </div>
      <EditorContent editor={editor} />
    </div>
  );
}
