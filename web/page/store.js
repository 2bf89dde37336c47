// The visitor's own files, kept in this browser (IndexedDB) so that "Play again", a
// reload and the next visit play them too; a song of hundreds of megabytes fits there.
const Base = "lumbo", Shelf = "own", Key = "files";

function open() {
  return new Promise((resolve, reject) => {
    if (!window.indexedDB) { reject(new Error("no IndexedDB")); return; }
    const request = indexedDB.open(Base, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(Shelf);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error || new Error("IndexedDB refused"));
  });
}

function run(mode, act) {
  return open().then((db) => new Promise((resolve, reject) => {
    const transaction = db.transaction(Shelf, mode);
    const request = act(transaction.objectStore(Shelf));
    transaction.oncomplete = () => { db.close(); resolve(request && request.result); };
    transaction.onerror = transaction.onabort = () => { db.close(); reject(transaction.error || new Error("not kept")); };
  }));
}

// own: { "introtxt.txt": { from, bytes }, ... }. Rejects when the browser will not keep it.
export const keep = (own) => run("readwrite", (s) => s.put(own, Key));
export const recall = () => run("readonly", (s) => s.get(Key)).then((v) => v || {}, () => ({}));
export const forget = () => run("readwrite", (s) => s.delete(Key)).catch(() => {});
