// Where the picture and the bar go, computed rather than left to each engine's grid: the
// bar below the picture (rows) or beside it (columns), whichever leaves the larger 4:3
// picture, so that every engine shows the same. Sizes in CSS pixels.

// The largest 4:3 box in width x height, centred.
export function fit43(width, height) {
  const w = Math.max(0, Math.min(width, height * 4 / 3)), h = w * 3 / 4;
  return { x: (width - w) / 2, y: (height - h) / 2, w, h };
}

// Items in rows of at most `room` wide, each `size` high: their boxes, and the rows' extent.
function inRows(widths, room, size, gap) {
  const rows = [[]];
  let used = 0;
  for (let i = 0; i < widths.length; ++i) {
    const w = Math.min(widths[i], room);
    if (rows[rows.length - 1].length && used + gap + w > room) { rows.push([]); used = 0; }
    used += (rows[rows.length - 1].length ? gap : 0) + w;
    rows[rows.length - 1].push(i);
  }
  const boxes = new Array(widths.length);
  rows.forEach((row, r) => {
    const total = row.reduce((n, i) => n + Math.min(widths[i], room), 0) + gap * (row.length - 1);
    let x = (room - total) / 2;
    for (const i of row) {
      boxes[i] = { x, y: r * (size + gap), w: Math.min(widths[i], room), h: size };
      x += boxes[i].w + gap;
    }
  });
  return { boxes, along: rows.length * size + (rows.length - 1) * gap };
}

// Items in columns of at most `room` high.
function inColumns(widths, room, size, gap) {
  const perColumn = Math.max(1, Math.floor((room + gap) / (size + gap)));
  const columns = [];
  for (let i = 0; i < widths.length; i += perColumn) columns.push(widths.slice(i, i + perColumn).map((_, k) => i + k));
  const boxes = new Array(widths.length);
  let x = 0;
  for (const column of columns) {
    const w = Math.max(...column.map((i) => widths[i]));
    const top = (room - (column.length * size + (column.length - 1) * gap)) / 2;
    column.forEach((i, k) => { boxes[i] = { x, y: top + k * (size + gap), w, h: size }; });
    x += w + gap;
  }
  return { boxes, along: columns.length ? x - gap : 0 };
}

// widths: each item's natural width; size: the items' height. Returns the stage (the
// picture's area), the picture inside it, the bar's box and each item's box in the page.
export function layOut({ width, height, widths, size, gap = 4, pad = 4 }) {
  if (!widths.length) {
    const stage = { x: 0, y: 0, w: width, h: height };
    return { side: "none", stage, picture: place(stage), bar: { x: 0, y: height, w: 0, h: 0 }, items: [] };
  }
  const rows = inRows(widths, Math.max(1, width - 2 * pad), size, gap);
  const barH = rows.along + 2 * pad;
  const below = { side: "below", stage: { x: 0, y: 0, w: width, h: Math.max(0, height - barH) },
                  bar: { x: 0, y: Math.max(0, height - barH), w: width, h: barH }, placed: rows.boxes };
  const columns = inColumns(widths, Math.max(1, height - 2 * pad), size, gap);
  const barW = columns.along + 2 * pad;
  const beside = { side: "beside", stage: { x: 0, y: 0, w: Math.max(0, width - barW), h: height },
                   bar: { x: Math.max(0, width - barW), y: 0, w: barW, h: height }, placed: columns.boxes };
  const area = (l) => fit43(l.stage.w, l.stage.h).w;
  const best = area(beside) > area(below) + 0.5 ? beside : below;
  return { side: best.side, stage: best.stage, picture: place(best.stage), bar: best.bar,
           items: best.placed.map((b) => ({ x: best.bar.x + pad + b.x, y: best.bar.y + pad + b.y, w: b.w, h: b.h })) };
}

function place(stage) {
  const p = fit43(stage.w, stage.h);
  return { x: stage.x + p.x, y: stage.y + p.y, w: p.w, h: p.h };
}

// levels: the items' widths from the whole bar down to the fewest (the rest behind a
// "More" item). The first level whose picture is at least `share` of the fewest's.
export function chooseLayout({ width, height, levels, size, share = 0.85 }) {
  const laid = levels.map((widths) => layOut({ width, height, widths, size }));
  const fewest = laid[laid.length - 1].picture.w;
  const level = laid.findIndex((l) => l.picture.w >= share * fewest);
  return { level, ...laid[level] };
}
