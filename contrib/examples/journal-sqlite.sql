-- The journal table of portalshuttle for SQLite, one row per run:
--   sqlite3 /var/lib/portalshuttle/journal/journal.sqlite < journal-sqlite.sql
-- SQLite has no schemas: the tool attaches the data source's own file as VARAVIVO, so the table
-- lives in the file's main schema. The file and its folder must be writable by the user that
-- runs the transfers (SQLite writes its rollback journal beside the file).
CREATE TABLE IF NOT EXISTS O2008TRANSPROT (
  TRSDAT TIMESTAMP,
  TRSUSR TEXT,
  TRSTYP TEXT,
  TRSFILE TEXT,
  TRSTRM TEXT,
  TRSSTA TEXT
);
-- Reports select one terminal's runs over a span of time.
CREATE INDEX IF NOT EXISTS O2008TRANSPROT_TRSTRM_TRSDAT ON O2008TRANSPROT (TRSTRM, TRSDAT);
