// Shows one file's unified diff as a grid: old and new line numbers, the sign, and the content,
// with each removed line followed by the added line that replaced it and their changed words
// marked. A text without hunks (binary files, mode changes) is shown as coloured raw lines.
import { Fragment, useMemo } from 'react';
import { useAgentStore } from '../../stores/agentStore';
import { ContextMenu, modKeyLabel, useContextMenu, type MenuItem } from '../../ui/menus';
import { pairDiffLines, parseUnifiedDiff, type DiffEntry, type DiffLine, type WordSegment } from './diffParsing';

const NUMBER_CELL = 'select-none pr-2 text-right font-mono text-[11px] text-text-3';
const SIGN_CELL = 'select-none text-center font-mono text-[12px]';
const CONTENT_CELL = 'whitespace-pre pr-4 font-mono text-[12px]';
const ROW_TINT = { add: 'bg-status-success-dim', remove: 'bg-status-error-dim', context: '' } as const;
const SIGN = { add: '+', remove: '-', context: ' ' } as const;

function Segments({ segments, tone }: { segments: WordSegment[]; tone: 'success' | 'error' }) {
  return (
    <>
      {segments.map((segment, index) =>
        segment.changed ? (
          <span
            key={index}
            className="rounded-[2px]"
            style={{ background: `color-mix(in srgb, var(--${tone}) 35%, transparent)` }}
          >
            {segment.text}
          </span>
        ) : (
          <Fragment key={index}>{segment.text}</Fragment>
        ),
      )}
    </>
  );
}

function LineRow({ line, segments }: { line: DiffLine; segments?: WordSegment[] }) {
  const tint = ROW_TINT[line.type];
  return (
    <div className={`contents`} data-line-type={line.type}>
      <div className={`${NUMBER_CELL} ${tint}`}>{line.oldLineNo ?? ''}</div>
      <div className={`${NUMBER_CELL} ${tint}`}>{line.newLineNo ?? ''}</div>
      <div className={`${SIGN_CELL} ${tint}`}>{SIGN[line.type]}</div>
      <div className={`${CONTENT_CELL} ${tint} text-text-0`}>
        {segments ? <Segments segments={segments} tone={line.type === 'add' ? 'success' : 'error'} /> : line.content}
      </div>
    </div>
  );
}

function EntryRows({ entry }: { entry: DiffEntry }) {
  return (
    <>
      <LineRow line={entry.line} segments={entry.wordDiff?.oldSegments} />
      {entry.paired && <LineRow line={entry.paired} segments={entry.wordDiff?.newSegments} />}
    </>
  );
}

function rawLineClass(line: string): string {
  if (line.startsWith('diff ') || line.startsWith('---') || line.startsWith('+++') || line.startsWith('index ')) {
    return 'text-text-3';
  }
  if (line.startsWith('+')) return 'text-status-success bg-status-success-dim';
  if (line.startsWith('-')) return 'text-status-error bg-status-error-dim';
  if (line.startsWith('@@')) return 'text-accent';
  return 'text-text-1';
}

export function RawDiffText({ text }: { text: string }) {
  return (
    <div className="min-w-full w-max font-mono text-[12px] leading-[1.6]" data-testid="raw-diff">
      {text.split('\n').map((line, index) => (
        <div key={index} className={`whitespace-pre px-3 ${rawLineClass(line)}`}>
          {line || ' '}
        </div>
      ))}
    </div>
  );
}

export function DiffView({ diffText, loading }: { diffText: string | null | undefined; loading: boolean }) {
  const parsed = useMemo(() => {
    const { hunks } = parseUnifiedDiff(diffText);
    return { hunks, pairedHunks: hunks.map((hunk) => ({ hunk, entries: pairDiffLines(hunk.lines) })) };
  }, [diffText]);
  const menu = useContextMenu();

  if (loading)
    return <div className="flex h-full items-center justify-center text-[13px] text-text-2">Loading diff...</div>;
  if (!diffText)
    return <div className="flex h-full items-center justify-center text-[13px] text-text-2">No diff available</div>;

  const items: MenuItem[] = [
    {
      id: 'copy',
      label: 'Copy',
      type: 'item',
      shortcut: `${modKeyLabel}+C`,
      enabled: () => (window.getSelection()?.toString() ?? '') !== '',
      action: () => {
        const text = window.getSelection()?.toString() ?? '';
        Promise.resolve()
          .then(() => navigator.clipboard.writeText(text))
          .catch(() => useAgentStore.getState().setStatusMessage('Copy failed'));
      },
    },
  ];

  return (
    <div onContextMenu={(event) => menu.open(event)}>
      {parsed.hunks.length === 0 ? (
        <RawDiffText text={diffText} />
      ) : (
        <div
          className="grid min-w-full w-max leading-[1.6]"
          style={{ gridTemplateColumns: '48px 48px 16px auto' }}
          data-testid="diff-grid"
        >
          {parsed.pairedHunks.map(({ hunk, entries }, hunkIndex) => (
            <Fragment key={hunkIndex}>
              <div className="col-span-4 bg-bg-1 px-3 py-0.5 font-mono text-[11px] text-accent">{hunk.header}</div>
              {entries.map((entry, entryIndex) => (
                <EntryRows key={entryIndex} entry={entry} />
              ))}
            </Fragment>
          ))}
        </div>
      )}
      {menu.position && <ContextMenu items={items} position={menu.position} onClose={menu.close} />}
    </div>
  );
}
