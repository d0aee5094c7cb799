/*
 * Defines the tables, indexes and triggers of the database as SQL text, one script per schema
 * step, and passes them to a Migrator. Each script builds on the ones before it: the first creates
 * the base tables, the second extends some of them and adds new ones, the third adds one more
 * column. kMigrations fixes the order, migrations() exposes it as a view, and registerMigrations()
 * hands it to the migrator from the front. These functions execute no SQL themselves. Table and
 * column names here must match those in the RecordTraits of the record types, which name them as
 * plain text.
 */
#include "core/records/AppSchema.hpp"

#include <array>
#include <string>

#include "core/records/db/Migrator.hpp"

namespace pellora::core {

namespace {

// Unique indexes on title cover only rows whose deletedAt is NULL: a soft-deleted title with
// tmdbId 42 does not block adding 42 again for the same kind, while two live ones clash. Setting
// deletedAt leaves the child rows and the titleSearch row in place, since cascades and the delete
// trigger run only on a real DELETE, so a search has to filter on deletedAt itself. The update
// trigger compares with IS NOT because overview may be NULL, which <> would not detect. UNIQUE
// (indexerId, guid) does not bind rows whose indexerId became NULL, as SQLite treats NULLs as
// distinct.
constexpr std::string_view kV1 = R"sql(
-- Library configuration
CREATE TABLE rootFolder (
  id BLOB PRIMARY KEY NOT NULL,
  path TEXT NOT NULL UNIQUE,
  mediaKind TEXT,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);

CREATE TABLE qualityProfile (
  id BLOB PRIMARY KEY NOT NULL,
  name TEXT NOT NULL UNIQUE,
  items TEXT NOT NULL DEFAULT '[]',
  cutoff TEXT,
  upgradeAllowed BOOLEAN NOT NULL DEFAULT 1,
  minFormatScore INTEGER NOT NULL DEFAULT 0,
  cutoffFormatScore INTEGER NOT NULL DEFAULT 0,
  formatScores TEXT NOT NULL DEFAULT '{}',
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);

CREATE TABLE customFormat (
  id BLOB PRIMARY KEY NOT NULL,
  name TEXT NOT NULL UNIQUE,
  specs TEXT NOT NULL DEFAULT '[]',
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);

CREATE TABLE delayProfile (
  id BLOB PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  sortOrder INTEGER NOT NULL DEFAULT 0,
  delayMinutes INTEGER NOT NULL DEFAULT 0,
  bypassIfHighestQuality BOOLEAN NOT NULL DEFAULT 1,
  bypassIfScoreAtLeast INTEGER,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);

CREATE TABLE tag (
  id BLOB PRIMARY KEY NOT NULL,
  label TEXT NOT NULL UNIQUE COLLATE NOCASE,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);

-- Library catalogue
CREATE TABLE title (
  id BLOB PRIMARY KEY NOT NULL,
  kind TEXT NOT NULL,
  tmdbId INTEGER,
  tvdbId INTEGER,
  imdbId TEXT,
  title TEXT NOT NULL,
  sortTitle TEXT NOT NULL,
  year INTEGER,
  overview TEXT,
  status TEXT,
  monitored BOOLEAN NOT NULL DEFAULT 1,
  monitorMode TEXT NOT NULL DEFAULT 'all',
  minimumAvailability TEXT,
  qualityProfileId BLOB REFERENCES qualityProfile(id) ON DELETE SET NULL,
  rootFolderId BLOB REFERENCES rootFolder(id) ON DELETE SET NULL,
  path TEXT,
  seriesType TEXT,
  addedAt DATETIME NOT NULL,
  posterPath TEXT,
  backdropPath TEXT,
  deletedAt DATETIME,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);
CREATE INDEX title_kind_sortTitle ON title(kind, sortTitle) WHERE deletedAt IS NULL;
CREATE INDEX title_addedAt ON title(addedAt) WHERE deletedAt IS NULL;
CREATE INDEX title_deletedAt ON title(deletedAt) WHERE deletedAt IS NOT NULL;
CREATE UNIQUE INDEX title_tmdb ON title(kind, tmdbId) WHERE tmdbId IS NOT NULL AND deletedAt IS NULL;
CREATE UNIQUE INDEX title_tvdb ON title(kind, tvdbId) WHERE tvdbId IS NOT NULL AND deletedAt IS NULL;

CREATE TABLE titleTag (
  titleId BLOB NOT NULL REFERENCES title(id) ON DELETE CASCADE,
  tagId BLOB NOT NULL REFERENCES tag(id) ON DELETE CASCADE,
  PRIMARY KEY (titleId, tagId)
);
CREATE INDEX titleTag_tagId ON titleTag(tagId);

CREATE TABLE season (
  id BLOB PRIMARY KEY NOT NULL,
  titleId BLOB NOT NULL REFERENCES title(id) ON DELETE CASCADE,
  seasonNumber INTEGER NOT NULL,
  monitored BOOLEAN NOT NULL DEFAULT 1,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL,
  UNIQUE (titleId, seasonNumber)
);

CREATE TABLE episode (
  id BLOB PRIMARY KEY NOT NULL,
  titleId BLOB NOT NULL REFERENCES title(id) ON DELETE CASCADE,
  seasonId BLOB NOT NULL REFERENCES season(id) ON DELETE CASCADE,
  seasonNumber INTEGER NOT NULL,
  episodeNumber INTEGER NOT NULL,
  absoluteNumber INTEGER,
  airDate DATETIME,
  monitored BOOLEAN NOT NULL DEFAULT 1,
  title TEXT,
  runtime INTEGER,
  tvdbId INTEGER,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL,
  UNIQUE (titleId, seasonNumber, episodeNumber)
);
CREATE INDEX episode_seasonId ON episode(seasonId);
CREATE INDEX episode_airDate ON episode(airDate) WHERE monitored = 1;
CREATE INDEX episode_absolute ON episode(titleId, absoluteNumber) WHERE absoluteNumber IS NOT NULL;

CREATE TABLE mediaFile (
  id BLOB PRIMARY KEY NOT NULL,
  titleId BLOB NOT NULL REFERENCES title(id) ON DELETE CASCADE,
  path TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL DEFAULT 0,
  qualityName TEXT,
  resolution INTEGER,
  source TEXT,
  videoCodec TEXT,
  audioCodec TEXT,
  releaseGroup TEXT,
  customFormatScore INTEGER,
  mediaInfo TEXT,
  importedAt DATETIME NOT NULL,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);
CREATE INDEX mediaFile_titleId ON mediaFile(titleId);

CREATE TABLE mediaFileEpisode (
  mediaFileId BLOB NOT NULL REFERENCES mediaFile(id) ON DELETE CASCADE,
  episodeId BLOB NOT NULL REFERENCES episode(id) ON DELETE CASCADE,
  PRIMARY KEY (mediaFileId, episodeId)
);
CREATE INDEX mediaFileEpisode_episodeId ON mediaFileEpisode(episodeId);

-- Acquisition
CREATE TABLE indexer (
  id BLOB PRIMARY KEY NOT NULL,
  name TEXT NOT NULL UNIQUE,
  implementation TEXT NOT NULL DEFAULT 'torznab',
  baseURL TEXT NOT NULL,
  enabled BOOLEAN NOT NULL DEFAULT 1,
  priority INTEGER NOT NULL DEFAULT 25,
  minimumSeeders INTEGER NOT NULL DEFAULT 1,
  categories TEXT NOT NULL DEFAULT '[]',
  credentialRef TEXT,
  failureCount INTEGER NOT NULL DEFAULT 0,
  disabledUntil DATETIME,
  lastSuccessAt DATETIME,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);

CREATE TABLE indexerTag (
  indexerId BLOB NOT NULL REFERENCES indexer(id) ON DELETE CASCADE,
  tagId BLOB NOT NULL REFERENCES tag(id) ON DELETE CASCADE,
  PRIMARY KEY (indexerId, tagId)
);
CREATE INDEX indexerTag_tagId ON indexerTag(tagId);

CREATE TABLE release (
  id BLOB PRIMARY KEY NOT NULL,
  indexerId BLOB REFERENCES indexer(id) ON DELETE SET NULL,
  titleId BLOB REFERENCES title(id) ON DELETE CASCADE,
  guid TEXT NOT NULL,
  title TEXT NOT NULL,
  infoHash TEXT,
  downloadURL TEXT,
  size INTEGER NOT NULL DEFAULT 0,
  seeders INTEGER,
  leechers INTEGER,
  publishedAt DATETIME,
  resolution INTEGER,
  source TEXT,
  releaseGroup TEXT,
  seasonNumber INTEGER,
  isSeasonPack BOOLEAN NOT NULL DEFAULT 0,
  score INTEGER,
  parsed TEXT NOT NULL DEFAULT '{}',
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL,
  UNIQUE (indexerId, guid)
);
CREATE INDEX release_titleId_score ON release(titleId, score);
CREATE INDEX release_infoHash ON release(infoHash) WHERE infoHash IS NOT NULL;
CREATE INDEX release_createdAt ON release(createdAt);

CREATE TABLE torrent (
  infoHash TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  state TEXT NOT NULL,
  savePath TEXT NOT NULL,
  size INTEGER,
  progress REAL NOT NULL DEFAULT 0,
  titleId BLOB REFERENCES title(id) ON DELETE SET NULL,
  isStreaming BOOLEAN NOT NULL DEFAULT 0,
  keepAfterStream BOOLEAN NOT NULL DEFAULT 1,
  lastError TEXT,
  addedAt DATETIME NOT NULL,
  completedAt DATETIME,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);
CREATE INDEX torrent_state ON torrent(state);
CREATE INDEX torrent_titleId ON torrent(titleId) WHERE titleId IS NOT NULL;

CREATE TABLE grab (
  id BLOB PRIMARY KEY NOT NULL,
  titleId BLOB NOT NULL REFERENCES title(id) ON DELETE CASCADE,
  episodeId BLOB REFERENCES episode(id) ON DELETE SET NULL,
  releaseId BLOB REFERENCES release(id) ON DELETE SET NULL,
  releaseTitle TEXT NOT NULL,
  infoHash TEXT,
  origin TEXT NOT NULL,
  outcome TEXT NOT NULL,
  score INTEGER,
  reason TEXT NOT NULL DEFAULT '{}',
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);
CREATE INDEX grab_titleId_createdAt ON grab(titleId, createdAt);
CREATE INDEX grab_infoHash ON grab(infoHash) WHERE infoHash IS NOT NULL;

CREATE TABLE streamSession (
  id BLOB PRIMARY KEY NOT NULL,
  infoHash TEXT NOT NULL REFERENCES torrent(infoHash) ON DELETE CASCADE,
  titleId BLOB NOT NULL REFERENCES title(id) ON DELETE CASCADE,
  episodeId BLOB REFERENCES episode(id) ON DELETE SET NULL,
  fileIndex INTEGER NOT NULL,
  state TEXT NOT NULL,
  startedAt DATETIME NOT NULL,
  endedAt DATETIME,
  firstFrameMs INTEGER,
  stallCount INTEGER NOT NULL DEFAULT 0,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);
CREATE INDEX streamSession_infoHash ON streamSession(infoHash);
CREATE INDEX streamSession_startedAt ON streamSession(startedAt);

-- No foreign key to torrent: user corrections must survive removing and re-adding a torrent.
CREATE TABLE packFileMapping (
  infoHash TEXT NOT NULL,
  fileIndex INTEGER NOT NULL,
  path TEXT NOT NULL,
  size INTEGER NOT NULL DEFAULT 0,
  role TEXT NOT NULL DEFAULT 'episode',
  episodeIds TEXT NOT NULL DEFAULT '[]',
  userCorrected BOOLEAN NOT NULL DEFAULT 0,
  confidence REAL,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL,
  PRIMARY KEY (infoHash, fileIndex)
);

CREATE TABLE subtitleTrack (
  id BLOB PRIMARY KEY NOT NULL,
  titleId BLOB NOT NULL REFERENCES title(id) ON DELETE CASCADE,
  episodeId BLOB REFERENCES episode(id) ON DELETE CASCADE,
  mediaFileId BLOB REFERENCES mediaFile(id) ON DELETE CASCADE,
  language TEXT NOT NULL,
  format TEXT NOT NULL,
  origin TEXT NOT NULL,
  provider TEXT,
  path TEXT,
  embeddedIndex INTEGER,
  isForced BOOLEAN NOT NULL DEFAULT 0,
  isHearingImpaired BOOLEAN NOT NULL DEFAULT 0,
  score INTEGER,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);
CREATE INDEX subtitleTrack_titleId ON subtitleTrack(titleId);
CREATE INDEX subtitleTrack_mediaFileId ON subtitleTrack(mediaFileId) WHERE mediaFileId IS NOT NULL;

CREATE TABLE watchState (
  id BLOB PRIMARY KEY NOT NULL,
  titleId BLOB NOT NULL REFERENCES title(id) ON DELETE CASCADE,
  positionSeconds REAL NOT NULL DEFAULT 0,
  durationSeconds REAL,
  watched BOOLEAN NOT NULL DEFAULT 0,
  updatedAt DATETIME NOT NULL
);
CREATE INDEX watchState_titleId ON watchState(titleId);
CREATE INDEX watchState_inProgress ON watchState(updatedAt) WHERE watched = 0;

-- History and health
CREATE TABLE historyEvent (
  id BLOB PRIMARY KEY NOT NULL,
  type TEXT NOT NULL,
  entityType TEXT NOT NULL,
  entityId TEXT,
  titleId BLOB REFERENCES title(id) ON DELETE SET NULL,
  payload TEXT NOT NULL DEFAULT '{}',
  occurredAt DATETIME NOT NULL
);
CREATE INDEX historyEvent_entity ON historyEvent(entityType, entityId, occurredAt);
CREATE INDEX historyEvent_titleId ON historyEvent(titleId, occurredAt) WHERE titleId IS NOT NULL;
CREATE INDEX historyEvent_occurredAt ON historyEvent(occurredAt);

CREATE TABLE blocklistEntry (
  id BLOB PRIMARY KEY NOT NULL,
  titleId BLOB NOT NULL REFERENCES title(id) ON DELETE CASCADE,
  episodeId BLOB REFERENCES episode(id) ON DELETE SET NULL,
  indexerId BLOB REFERENCES indexer(id) ON DELETE SET NULL,
  releaseTitle TEXT NOT NULL,
  infoHash TEXT,
  reason TEXT NOT NULL,
  createdAt DATETIME NOT NULL
);
CREATE INDEX blocklistEntry_infoHash ON blocklistEntry(infoHash) WHERE infoHash IS NOT NULL;
CREATE INDEX blocklistEntry_titleId ON blocklistEntry(titleId);

CREATE TABLE healthIssue (
  id BLOB PRIMARY KEY NOT NULL,
  code TEXT NOT NULL,
  severity TEXT NOT NULL,
  message TEXT NOT NULL,
  fixAction TEXT,
  entityId TEXT,
  resolvedAt DATETIME,
  createdAt DATETIME NOT NULL,
  updatedAt DATETIME NOT NULL
);
CREATE INDEX healthIssue_open ON healthIssue(severity) WHERE resolvedAt IS NULL;

-- Full-text title search, keyed by the title's id (never by rowid, which VACUUM may change)
CREATE VIRTUAL TABLE titleSearch USING fts5(
  titleId UNINDEXED,
  title,
  sortTitle,
  overview,
  tokenize = 'unicode61 remove_diacritics 2',
  prefix = '2 3'
);

CREATE TRIGGER title_search_insert AFTER INSERT ON title BEGIN
  INSERT INTO titleSearch (titleId, title, sortTitle, overview)
  VALUES (new.id, new.title, new.sortTitle, COALESCE(new.overview, ''));
END;

CREATE TRIGGER title_search_delete AFTER DELETE ON title BEGIN
  DELETE FROM titleSearch WHERE titleId = old.id;
END;

CREATE TRIGGER title_search_update AFTER UPDATE OF title, sortTitle, overview ON title
WHEN old.title IS NOT new.title OR old.sortTitle IS NOT new.sortTitle OR old.overview IS NOT new.overview
BEGIN
  DELETE FROM titleSearch WHERE titleId = old.id;
  INSERT INTO titleSearch (titleId, title, sortTitle, overview)
  VALUES (new.id, new.title, new.sortTitle, COALESCE(new.overview, ''));
END;
)sql";

// Needs the tables of kV1. SQLite adds a NOT NULL column to an existing table only with a non-null
// default, hence '[]' and 0 on the new torrent columns; the nullable ones read as NULL in rows
// stored earlier. The ids in importReceipt and torrent.grabId carry no REFERENCES, so deleting the
// history event, media file or grab neither fails nor clears them, and a reader must expect an id
// without a row. torrentPayload does cascade and goes with its torrent. The index
// healthIssue_code_entity is not unique: it speeds up finding an open issue but does not stop a
// second one.
constexpr std::string_view kV2 = R"sql(
-- Quality profile ladders
ALTER TABLE qualityProfile ADD COLUMN groups TEXT;

-- One receipt per imported source, so an import is not repeated and can be undone
CREATE TABLE importReceipt (
  sourceKey TEXT PRIMARY KEY NOT NULL,
  historyEventId BLOB NOT NULL,
  mediaFileId BLOB NOT NULL,
  previousState TEXT,
  trashedPaths TEXT NOT NULL DEFAULT '[]',
  createdAt DATETIME NOT NULL
);

-- Release dates of movies
ALTER TABLE title ADD COLUMN releaseDate DATETIME;
ALTER TABLE title ADD COLUMN inCinemasDate DATETIME;
ALTER TABLE title ADD COLUMN digitalReleaseDate DATETIME;
ALTER TABLE title ADD COLUMN physicalReleaseDate DATETIME;

-- Download manager bookkeeping
ALTER TABLE torrent ADD COLUMN grabId BLOB;
ALTER TABLE torrent ADD COLUMN episodeIds TEXT NOT NULL DEFAULT '[]';
ALTER TABLE torrent ADD COLUMN uploadedBytes INTEGER NOT NULL DEFAULT 0;
ALTER TABLE torrent ADD COLUMN pausedByUser BOOLEAN NOT NULL DEFAULT 0;
ALTER TABLE torrent ADD COLUMN pausedByQueue BOOLEAN NOT NULL DEFAULT 0;
ALTER TABLE torrent ADD COLUMN pausedForBattery BOOLEAN NOT NULL DEFAULT 0;
ALTER TABLE torrent ADD COLUMN seedRatioGoal REAL;
ALTER TABLE torrent ADD COLUMN seedTimeGoalMinutes INTEGER;
ALTER TABLE torrent ADD COLUMN downloadLimit INTEGER;
ALTER TABLE torrent ADD COLUMN uploadLimit INTEGER;
ALTER TABLE torrent ADD COLUMN importedAt DATETIME;

-- How a torrent can be added again: magnet, torrent file or resume data
CREATE TABLE torrentPayload (
  infoHash TEXT PRIMARY KEY NOT NULL REFERENCES torrent(infoHash) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  data BLOB NOT NULL,
  updatedAt DATETIME NOT NULL
);

CREATE INDEX healthIssue_code_entity ON healthIssue(code, entityId) WHERE resolvedAt IS NULL;
CREATE INDEX title_monitored ON title(kind) WHERE monitored = 1 AND deletedAt IS NULL;
)sql";

// The column is nullable and has no default, so indexers stored before this step simply read NULL,
// and code using the column has to treat NULL as not set. SQLite has no IF NOT EXISTS for ADD
// COLUMN: running this statement twice on one database fails with a duplicate column error, so the
// step must be applied exactly once, after kV1 has created the indexer table.
constexpr std::string_view kV3 = "ALTER TABLE indexer ADD COLUMN flareSolverrURL TEXT;";

// Constant data, never destroyed: a database still opening on a worker thread that finishes on its
// own reads it while the program exits.
constexpr std::array<SchemaMigration, 3> kMigrations{{{"v1", kV1}, {"v2", kV2}, {"v3", kV3}}};

}  // namespace

namespace AppSchema {

// The array converts to a span without copying. The span and the string views inside it refer to
// constants with static lifetime, so a caller may keep them for as long as the program runs, and
// may call this from any thread. A further migration belongs at the end of kMigrations, with the
// array's size raised from 3 to match.
std::span<const SchemaMigration> migrations() { return kMigrations; }

// Passing a smaller count registers only the older part of the schema: 0 registers nothing, 1
// gives the tables as "v1" left them, and 2 stops before flareSolverrURL exists on indexer. A
// prefix is the only selection offered, because a later script cannot work without the earlier
// ones. A count above the number of migrations is not an error and means all of them. The migrator
// is borrowed for the duration of the call and is not kept here.
void registerMigrations(Migrator& migrator, std::size_t count) {
    // Holds the view by value, which copies just a pointer and a length. Going through
    // migrations() keeps a single source for the list, so what callers inspect and what is
    // registered cannot differ.
    const auto all = migrations();
    // Two limits apply and the smaller one wins. The default count is -1 cast to std::size_t, the
    // largest value that type holds, so only all.size() ends the loop and i takes 0, 1 and 2. With
    // count 2 the loop registers "v1" at 0 and "v2" at 1, then stops because 2 < 2 is false. The
    // test on all.size() comes first and keeps the index inside the array whatever count is
    // passed. Indexes must rise from 0, since the order of registration is the order in which
    // scripts depend on each other.
    for (std::size_t i = 0; i < all.size() && i < count; ++i) {
        // The strings are built explicitly because std::string has no implicit conversion from
        // std::string_view. Each copy takes the view's full length, so a script of several
        // statements is passed on whole, including its SQL comments and the semicolons inside
        // trigger bodies; whatever runs it has to cope with many statements in one text and must
        // not split it at every semicolon.
        migrator.registerMigration(std::string(all[i].identifier), std::string(all[i].script));
    }
}

}  // namespace AppSchema

}  // namespace pellora::core
