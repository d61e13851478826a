-- The journal table of portalshuttle for PostgreSQL, one row per run. Run it as the owner of the
-- journal database, not as the role the transfers log in with:
--   psql -d journal -f journal-postgresql.sql
-- That role gets INSERT on the table and nothing else (see operations.md, "Several servers,
-- one journal"). The text columns are unbounded, wide enough for any path and status.
CREATE SCHEMA IF NOT EXISTS VARAVIVO;
CREATE TABLE IF NOT EXISTS VARAVIVO.O2008TRANSPROT (
  TRSDAT TIMESTAMP,
  TRSUSR TEXT,
  TRSTYP TEXT,
  TRSFILE TEXT,
  TRSTRM TEXT,
  TRSSTA TEXT
);
-- Reports select one terminal's runs over a span of time.
CREATE INDEX IF NOT EXISTS O2008TRANSPROT_TRSTRM_TRSDAT ON VARAVIVO.O2008TRANSPROT (TRSTRM, TRSDAT);
