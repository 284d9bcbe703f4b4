-- Velmoran: tables for the embedded SQLite database.
-- Text columns compare without regard to case, as the MySQL tables do.

CREATE TABLE IF NOT EXISTS recibidos (
  ID VARCHAR(250) COLLATE NOCASE,
  FECHA DATETIME,
  ASUNTO VARCHAR(250) COLLATE NOCASE,
  TAMANO DOUBLE,
  ADJUNTO VARCHAR(250) COLLATE NOCASE,
  IP VARCHAR(50) COLLATE NOCASE,
  PARA VARCHAR(250) COLLATE NOCASE,
  POP3 VARCHAR(100) COLLATE NOCASE,
  USUARIO VARCHAR(100) COLLATE NOCASE,
  CONTRASENA VARCHAR(100) COLLATE NOCASE,
  SPAM CHAR(1) COLLATE NOCASE,
  ELIMINADO CHAR(1) COLLATE NOCASE,
  DETALLE TEXT COLLATE NOCASE,
  TIPOREGLA VARCHAR(100) COLLATE NOCASE,
  IDAUTO INTEGER PRIMARY KEY AUTOINCREMENT,
  FECHAELIMINACION DATETIME,
  FECHALECTURA DATETIME,
  DESDE VARCHAR(100) COLLATE NOCASE,
  CONTENIDO1 TEXT COLLATE NOCASE,
  CONTENIDO2 TEXT COLLATE NOCASE,
  CONTENIDO3 TEXT COLLATE NOCASE,
  SERVIDOR VARCHAR(100) COLLATE NOCASE,
  NUMERO BIGINT,
  DESDENOMBRE VARCHAR(250) COLLATE NOCASE,
  EMAILPARA VARCHAR(250) COLLATE NOCASE,
  CONTENIDO4 TEXT COLLATE NOCASE,
  CONTENIDO5 TEXT COLLATE NOCASE,
  CONTENIDO6 TEXT COLLATE NOCASE
);

CREATE INDEX IF NOT EXISTS ix_recibidos_id ON recibidos (ID);

CREATE TABLE IF NOT EXISTS historico (
  ID VARCHAR(250) COLLATE NOCASE,
  FECHA DATETIME,
  ASUNTO VARCHAR(250) COLLATE NOCASE,
  ADJUNTO VARCHAR(250) COLLATE NOCASE,
  IP VARCHAR(50) COLLATE NOCASE,
  PARA VARCHAR(250) COLLATE NOCASE,
  POP3 VARCHAR(100) COLLATE NOCASE,
  USUARIO VARCHAR(100) COLLATE NOCASE,
  CONTRASENA VARCHAR(100) COLLATE NOCASE,
  SPAM CHAR(1) COLLATE NOCASE,
  ELIMINADO CHAR(1) COLLATE NOCASE,
  DETALLE TEXT COLLATE NOCASE,
  TIPOREGLA VARCHAR(100) COLLATE NOCASE,
  IDAUTO INTEGER PRIMARY KEY AUTOINCREMENT,
  FECHAELIMINACION DATETIME,
  FECHALECTURA DATETIME,
  DESDE VARCHAR(100) COLLATE NOCASE,
  FECHAARCHIVO DATETIME,
  CONTENIDO1 TEXT COLLATE NOCASE,
  CONTENIDO2 TEXT COLLATE NOCASE,
  CONTENIDO3 TEXT COLLATE NOCASE,
  SERVIDOR VARCHAR(100) COLLATE NOCASE,
  NUMERO BIGINT,
  DESDENOMBRE VARCHAR(250) COLLATE NOCASE,
  EMAILPARA VARCHAR(250) COLLATE NOCASE,
  CONTENIDO4 TEXT COLLATE NOCASE,
  CONTENIDO5 TEXT COLLATE NOCASE,
  CONTENIDO6 TEXT COLLATE NOCASE,
  TAMANO DOUBLE
);

CREATE INDEX IF NOT EXISTS ix_historico_id ON historico (ID);

CREATE TABLE IF NOT EXISTS historicoalm (
  ID VARCHAR(250) COLLATE NOCASE,
  FECHA DATETIME,
  ASUNTO VARCHAR(250) COLLATE NOCASE,
  ADJUNTO VARCHAR(250) COLLATE NOCASE,
  IP VARCHAR(50) COLLATE NOCASE,
  PARA VARCHAR(250) COLLATE NOCASE,
  POP3 VARCHAR(100) COLLATE NOCASE,
  USUARIO VARCHAR(100) COLLATE NOCASE,
  CONTRASENA VARCHAR(100) COLLATE NOCASE,
  SPAM CHAR(1) COLLATE NOCASE,
  ELIMINADO CHAR(1) COLLATE NOCASE,
  DETALLE TEXT COLLATE NOCASE,
  TIPOREGLA VARCHAR(100) COLLATE NOCASE,
  IDAUTO BIGINT,
  FECHAELIMINACION DATETIME,
  FECHALECTURA DATETIME,
  DESDE VARCHAR(100) COLLATE NOCASE,
  FECHAARCHIVO DATETIME,
  CONTENIDO1 TEXT COLLATE NOCASE,
  CONTENIDO2 TEXT COLLATE NOCASE,
  CONTENIDO3 TEXT COLLATE NOCASE,
  SERVIDOR VARCHAR(100) COLLATE NOCASE,
  NUMERO BIGINT,
  DESDENOMBRE VARCHAR(250) COLLATE NOCASE,
  EMAILPARA VARCHAR(250) COLLATE NOCASE,
  CONTENIDO4 TEXT COLLATE NOCASE,
  CONTENIDO5 TEXT COLLATE NOCASE,
  CONTENIDO6 TEXT COLLATE NOCASE,
  TAMANO DOUBLE
);

CREATE INDEX IF NOT EXISTS ix_historicoalm_id ON historicoalm (ID);

CREATE TABLE IF NOT EXISTS confianza (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  EMAIL VARCHAR(250) COLLATE NOCASE,
  NOMBRE VARCHAR(100) COLLATE NOCASE,
  FECHAALTA DATETIME,
  ACTIVO CHAR(1) COLLATE NOCASE,
  IP VARCHAR(50) COLLATE NOCASE,
  FECHACAMBIOIP DATETIME
);

CREATE INDEX IF NOT EXISTS ix_confianza_email ON confianza (EMAIL);

-- Case-insensitive look-ups fold the accented letters with the same expression as the statements do.
CREATE INDEX IF NOT EXISTS ix_confianza_email_plegado ON confianza (replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(EMAIL, 'á', 'Á'), 'é', 'É'), 'í', 'Í'), 'ó', 'Ó'), 'ú', 'Ú'), 'ü', 'Ü'), 'ñ', 'Ñ'), 'à', 'À'), 'è', 'È'), 'ì', 'Ì'), 'ò', 'Ò'), 'ù', 'Ù'), 'â', 'Â'), 'ê', 'Ê'), 'î', 'Î'), 'ô', 'Ô'), 'û', 'Û'), 'ä', 'Ä'), 'ë', 'Ë'), 'ï', 'Ï'), 'ö', 'Ö'), 'ç', 'Ç'), 'ã', 'Ã'), 'õ', 'Õ') COLLATE NOCASE);

CREATE INDEX IF NOT EXISTS ix_confianza_nombre_plegado ON confianza (replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(NOMBRE, 'á', 'Á'), 'é', 'É'), 'í', 'Í'), 'ó', 'Ó'), 'ú', 'Ú'), 'ü', 'Ü'), 'ñ', 'Ñ'), 'à', 'À'), 'è', 'È'), 'ì', 'Ì'), 'ò', 'Ò'), 'ù', 'Ù'), 'â', 'Â'), 'ê', 'Ê'), 'î', 'Î'), 'ô', 'Ô'), 'û', 'Û'), 'ä', 'Ä'), 'ë', 'Ë'), 'ï', 'Ï'), 'ö', 'Ö'), 'ç', 'Ç'), 'ã', 'Ã'), 'õ', 'Õ') COLLATE NOCASE);

CREATE INDEX IF NOT EXISTS ix_confianza_ip_plegado ON confianza (replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(IP, 'á', 'Á'), 'é', 'É'), 'í', 'Í'), 'ó', 'Ó'), 'ú', 'Ú'), 'ü', 'Ü'), 'ñ', 'Ñ'), 'à', 'À'), 'è', 'È'), 'ì', 'Ì'), 'ò', 'Ò'), 'ù', 'Ù'), 'â', 'Â'), 'ê', 'Ê'), 'î', 'Î'), 'ô', 'Ô'), 'û', 'Û'), 'ä', 'Ä'), 'ë', 'Ë'), 'ï', 'Ï'), 'ö', 'Ö'), 'ç', 'Ç'), 'ã', 'Ã'), 'õ', 'Õ') COLLATE NOCASE);

-- The uq_ constraints hold what is learnt once (see the MySQL script). A database made
-- before them gets a unique index of that name when the program first opens it: a
-- constraint here would not reach a table that already exists.
CREATE TABLE IF NOT EXISTS asuntoconfianza (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  ASUNTO VARCHAR(250) COLLATE NOCASE,
  EMAIL VARCHAR(250) COLLATE NOCASE,
  FECHA DATETIME,
  ACTIVO CHAR(1) COLLATE NOCASE,
  CONSTRAINT uq_asuntoconfianza UNIQUE (ASUNTO)
);

CREATE INDEX IF NOT EXISTS ix_asuntoconfianza_asunto ON asuntoconfianza (ASUNTO);

CREATE INDEX IF NOT EXISTS ix_asuntoconfianza_asunto_plegado ON asuntoconfianza (replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(ASUNTO, 'á', 'Á'), 'é', 'É'), 'í', 'Í'), 'ó', 'Ó'), 'ú', 'Ú'), 'ü', 'Ü'), 'ñ', 'Ñ'), 'à', 'À'), 'è', 'È'), 'ì', 'Ì'), 'ò', 'Ò'), 'ù', 'Ù'), 'â', 'Â'), 'ê', 'Ê'), 'î', 'Î'), 'ô', 'Ô'), 'û', 'Û'), 'ä', 'Ä'), 'ë', 'Ë'), 'ï', 'Ï'), 'ö', 'Ö'), 'ç', 'Ç'), 'ã', 'Ã'), 'õ', 'Õ') COLLATE NOCASE);

CREATE TABLE IF NOT EXISTS criteriosspam (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  TIPO VARCHAR(100) COLLATE NOCASE,
  DATO VARCHAR(250) COLLATE NOCASE,
  OPERADOR VARCHAR(20) COLLATE NOCASE,
  FECHAALTA DATETIME,
  ACTIVO CHAR(1) COLLATE NOCASE,
  FECHAULTIMOUSO DATETIME,
  CONSTRAINT uq_criteriosspam UNIQUE (TIPO, DATO, OPERADOR)
);

CREATE INDEX IF NOT EXISTS ix_criteriosspam_tipo_dato ON criteriosspam (TIPO, DATO);

CREATE INDEX IF NOT EXISTS ix_criteriosspam_operador ON criteriosspam (OPERADOR, TIPO);

-- The non-exact criteria of a kind are read from this index alone.
CREATE INDEX IF NOT EXISTS ix_criteriosspam_no_exactas ON criteriosspam (OPERADOR, TIPO, ACTIVO, DATO);

CREATE INDEX IF NOT EXISTS ix_criteriosspam_tipo_plegado ON criteriosspam (TIPO, replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(DATO, 'á', 'Á'), 'é', 'É'), 'í', 'Í'), 'ó', 'Ó'), 'ú', 'Ú'), 'ü', 'Ü'), 'ñ', 'Ñ'), 'à', 'À'), 'è', 'È'), 'ì', 'Ì'), 'ò', 'Ò'), 'ù', 'Ù'), 'â', 'Â'), 'ê', 'Ê'), 'î', 'Î'), 'ô', 'Ô'), 'û', 'Û'), 'ä', 'Ä'), 'ë', 'Ë'), 'ï', 'Ï'), 'ö', 'Ö'), 'ç', 'Ç'), 'ã', 'Ã'), 'õ', 'Õ') COLLATE NOCASE, OPERADOR);

CREATE TABLE IF NOT EXISTS criteriosspamalm (
  ID BIGINT,
  TIPO VARCHAR(100) COLLATE NOCASE,
  DATO VARCHAR(250) COLLATE NOCASE,
  OPERADOR VARCHAR(20) COLLATE NOCASE,
  FECHAALTA DATETIME,
  ACTIVO CHAR(1) COLLATE NOCASE,
  FECHAULTIMOUSO DATETIME
);

CREATE INDEX IF NOT EXISTS ix_criteriosspamalm_id ON criteriosspamalm (ID);

CREATE TABLE IF NOT EXISTS log (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  FECHA DATETIME,
  TEXTO VARCHAR(255) COLLATE NOCASE,
  TIPO VARCHAR(20) COLLATE NOCASE
);

CREATE INDEX IF NOT EXISTS ix_log_fecha ON log (FECHA);

CREATE TABLE IF NOT EXISTS historicolog (
  ID BIGINT,
  FECHA DATETIME,
  TEXTO VARCHAR(255) COLLATE NOCASE,
  TIPO VARCHAR(20) COLLATE NOCASE
);

CREATE INDEX IF NOT EXISTS ix_historicolog_id ON historicolog (ID);

CREATE TABLE IF NOT EXISTS cuentas (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  EMAIL VARCHAR(250) COLLATE NOCASE,
  IDENTIFICATIVO VARCHAR(45) COLLATE NOCASE,
  POP3 VARCHAR(100) COLLATE NOCASE,
  USUARIO VARCHAR(100) COLLATE NOCASE,
  CONTRASENA VARCHAR(100) COLLATE NOCASE,
  PREDETERMINADA CHAR(1) COLLATE NOCASE,
  ACTIVA CHAR(1) COLLATE NOCASE,
  FECHAALTA DATETIME
);

CREATE TABLE IF NOT EXISTS servidorespop (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  NOMBRE VARCHAR(50) COLLATE NOCASE,
  IP VARCHAR(45) COLLATE NOCASE,
  CONFIANZA CHAR(1) COLLATE NOCASE,
  FECHAALTA DATETIME
);

CREATE INDEX IF NOT EXISTS ix_servidorespop_nombre ON servidorespop (NOMBRE);

CREATE TABLE IF NOT EXISTS aplicacionregla (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  IDREGLA BIGINT,
  FECHAULTIMA DATETIME,
  DATO VARCHAR(250) COLLATE NOCASE,
  OPERADOR VARCHAR(20) COLLATE NOCASE,
  TIPO VARCHAR(100) COLLATE NOCASE,
  IDEMAIL VARCHAR(250) COLLATE NOCASE,
  CONSTRAINT uq_aplicacionregla UNIQUE (IDEMAIL, IDREGLA)
);

CREATE INDEX IF NOT EXISTS ix_aplicacionregla_idregla ON aplicacionregla (IDREGLA);

CREATE TABLE IF NOT EXISTS aplicacionreglaalm (
  ID BIGINT,
  IDREGLA BIGINT,
  FECHAULTIMA DATETIME,
  DATO VARCHAR(250) COLLATE NOCASE,
  OPERADOR VARCHAR(20) COLLATE NOCASE,
  TIPO VARCHAR(100) COLLATE NOCASE,
  IDEMAIL VARCHAR(250) COLLATE NOCASE
);

CREATE INDEX IF NOT EXISTS ix_aplicacionreglaalm_idregla ON aplicacionreglaalm (IDREGLA);

-- The learned score: how many learnt messages of each kind held each token (CLAVE 0
-- holds the message totals), the messages learnt (by their identifier, with the
-- tokens they gave) and the score of the messages of the last checks.
CREATE TABLE IF NOT EXISTS puntuaciontokens (
  CLAVE INTEGER PRIMARY KEY,
  TOKEN VARCHAR(100) COLLATE NOCASE,
  SPAM BIGINT NOT NULL DEFAULT 0,
  CORRECTO BIGINT NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS puntuacionaprendidos (
  CLAVE INTEGER PRIMARY KEY,
  ID VARCHAR(250) COLLATE NOCASE,
  SPAM CHAR(1) COLLATE NOCASE,
  FECHA DATETIME,
  TOKENS TEXT,
  CONSTRAINT uq_puntuacionaprendidos UNIQUE (ID)
);

CREATE TABLE IF NOT EXISTS puntuacionrecibidos (
  ID VARCHAR(250) COLLATE NOCASE PRIMARY KEY,
  PUNTUACION DOUBLE,
  FECHA DATETIME
);

CREATE INDEX IF NOT EXISTS ix_puntuacionrecibidos_fecha ON puntuacionrecibidos (FECHA);

-- Who each row of recibidos is on its server (the UIDL the server gave it and the
-- SHA-256 of its header as judged, so a later deletion or viewing finds that very
-- message) and which workstation's last check wrote it.
CREATE TABLE IF NOT EXISTS identidadrecibidos (
  IDAUTO INTEGER PRIMARY KEY,
  ID VARCHAR(250),
  UIDL VARCHAR(70),
  HUELLA CHAR(64),
  EQUIPO CHAR(36)
);

-- Accounts of cuentas (server and user) that sign in with OAuth 2.0: the provider's
-- endpoints, client id and scopes, and when the access token last given runs out.
-- The tokens themselves stay in each workstation's keyring.
CREATE TABLE IF NOT EXISTS oauthcuentas (
  POP3 VARCHAR(100) COLLATE NOCASE NOT NULL,
  USUARIO VARCHAR(100) COLLATE NOCASE NOT NULL,
  URLAUTORIZACION VARCHAR(500),
  URLTOKEN VARCHAR(500),
  CLIENTE VARCHAR(250),
  AMBITOS VARCHAR(500),
  CADUCIDAD DATETIME,
  PRIMARY KEY (POP3, USUARIO)
);
