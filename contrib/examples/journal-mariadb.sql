-- The journal table of portalshuttle for MariaDB and MySQL (dialect MYSQL), one row per run.
-- Run it as an administrator, not as the account the transfers log in with:
--   mariadb < journal-mariadb.sql
-- That account gets INSERT on the table and nothing else (see operations.md, "Several servers,
-- one journal"). The text columns are TEXT, wide enough for any path and status.
CREATE DATABASE IF NOT EXISTS VARAVIVO CHARACTER SET utf8mb4;
CREATE TABLE IF NOT EXISTS VARAVIVO.O2008TRANSPROT (
  TRSDAT DATETIME,
  TRSUSR TEXT,
  TRSTYP TEXT,
  TRSFILE TEXT,
  TRSTRM TEXT,
  TRSSTA TEXT
) CHARACTER SET utf8mb4;
-- Reports select one terminal's runs over a span of time. A TEXT column is indexed by a prefix;
-- 191 characters cover any terminal name.
CREATE INDEX IF NOT EXISTS O2008TRANSPROT_TRSTRM_TRSDAT
  ON VARAVIVO.O2008TRANSPROT (TRSTRM(191), TRSDAT);
