// Writes the seed corpus of the fuzz targets from the test fixtures, and adds the files that once
// broke a reader: <folder>/fits_reader, <folder>/xisf_reader, <folder>/fits_image (small 16-bit
// images), <folder>/wbpp_log (a short batch-preprocessing log), <folder>/destination (stored
// destination issues and names), <folder>/sky_cache (small cut-out pictures, a page that is no
// picture, and stored hidden-object settings), <folder>/backup_io_lines (lines of the file-I/O
// helper's protocol, both ways), <folder>/manifest (run journals), <folder>/validate_fits
// (frames for the FITS check of recovery tests), <folder>/backup_report (local backup reports
// and stored activities) and <folder>/stacking_output (recorded stacking outputs and selections).
#include <QCoreApplication>
#include <QImage>
#include <fitsio.h>
#include <zlib.h>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "domain/headers/readers_fixtures.hpp"

namespace {

namespace fx = corvane::test::fixtures;

// The seeds differ in their header cards, so each leads the image reader down another path: no
// special cards, a colour filter pattern, and scaled values.
void write_image_seeds(const std::filesystem::path& folder) {
  // This makes missing parent folders too and accepts a folder that already exists, so the corpus
  // root need not be there beforehand.
  std::filesystem::create_directories(folder);
  fx::write_fits(folder / "plain.fits", {{"IMAGETYP", std::string("Light Frame")}}, 8, 6);
  fx::write_fits(folder / "bayer.fits", {{"BAYERPAT", std::string("RGGB")}}, 8, 8);
  // By the FITS rule a pixel's value is BZERO + BSCALE * stored, so a stored 3 reads as 106. A
  // stored -1 equals BLANK and counts as undefined, which is compared before the scaling.
  fx::write_fits(folder / "scaled.fits", {{"BSCALE", 2.0}, {"BZERO", 100.0}, {"BLANK", int64_t{-1}}}, 5, 4);
}

void write_log_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The line endings are mixed on purpose: "\n", then "\r\n", then a bare "\r" before "Integration
  // of 50 images:". The flat and dark counts stand on a line before the file name, while the
  // light's count, 38 of 40, shares its line with a Windows path.
  fx::write_bytes(folder / "wbpp.log",
                  "[2024-03-01 21:00:00] Integration of 30 images:\n"
                  "[2024-03-01 21:00:01] * Writing master Flat frame:\r\n"
                  "[2024-03-01 21:00:02] /data/pi/master/masterFlat_BIN-1_6248x4176_FILTER-Ha_mono.xisf\r"
                  "Integration of 50 images:\n"
                  "* Writing master Dark frame:\n"
                  "masterDark_BIN-1_6248x4176_EXPOSURE-300.00s.xisf\n"
                  "[t] Fast integration completed (38 of 40 integrated): master Light saved at path "
                  "C:\\pi\\master\\masterLight_BIN-1_6248x4176_EXPOSURE-300.00s_FILTER-L_mono.xisf\n");
}

void write_sky_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // At 16 by 8 the picture has 128 pixels, far below the sky target's limit of 65536. A larger
  // picture would make that target return before it tries the bytes as a cache file.
  QImage image(16, 8, QImage::Format_RGB32);
  image.fill(0x203060);
  image.setPixel(3, 4, 0xfffff0);
  // The format name serves both as the encoder choice and as the file extension, giving
  // cutout.JPEG and cutout.PNG.
  for (const char* format : {"JPEG", "PNG"}) {
    const std::string name = std::string("cutout.") + format;
    // Saving reports failure through its return value alone, for instance when Qt has no encoder
    // for the format. The exception carries that to main, which ends with status 1.
    if (!image.save(QString::fromStdString((folder / name).string()), format))
      throw std::runtime_error("could not write " + name);
  }
  // A server's error page in place of a picture. With no picture size to read, the target counts 0
  // claimed pixels and so goes on to store the page as a cache file.
  fx::write_bytes(folder / "page.html", "<!DOCTYPE html><html><body>Service unavailable</body></html>");
  // The target asks for the names under 7, which are all strings here. The list under 12 mixes a
  // name with a number and null.
  fx::write_bytes(folder / "hidden.json", R"({"7": ["IC 5070", "NGC 7000"], "12": ["M 31", 5, null]})");
  // Valid JSON with an array on the outside, so it passes the parser and the setting's reader has
  // to cope with a value that is not an object.
  fx::write_bytes(folder / "not-object.json", R"(["7", {"7": "NGC 1"}])");
}

void write_line_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // Besides complete requests there are a line that is no JSON, an object without an operation and
  // a last line without a newline. The size 1700000000123456789 is above 2^53, so it survives only
  // if it is kept as an integer and not as a double.
  fx::write_bytes(folder / "requests.jsonl",
                  "{\"operation\": \"hash\", \"speed_limit_mibps\": 0, \"path\": \"/archive/M31/Lum\\u00e9.fits\"}\n"
                  "{\"operation\": \"echo\", \"speed_limit_mibps\": 12, \"path\": \"/a\", \"values\": [1, 2.5, null]}\n"
                  "{\"operation\": \"echo\", \"path\": \"/ab\", \"size\": 1700000000123456789}\n"
                  "{\"operation\": \"copy\", \"source\": \"/a\", \"target\": \"/b\", \"digest\": \"00\"}\n"
                  "not json\n{\"path\": \"/x\"}\n{\"operation\": \"echo\"}");
  // Answers cover readiness, progress with and without a phase, a result and two errors, one with
  // a number as errno and one with null. The result gives the same time as a fraction and in
  // nanoseconds, and the fraction cannot hold all the digits.
  fx::write_bytes(folder / "answers.jsonl",
                  "{\"ready\": true}\n{\"phase\": \"hash\", \"progress\": 0}\n{\"progress\": 1048576}\n"
                  "{\"result\": {\"st_size\": 10, \"st_mtime\": 1700000000.1234567, \"st_mtime_ns\": 1700000000123456789}}\n"
                  "{\"error\": \"No such file or directory: '/x'\", \"errno\": 2}\n"
                  "{\"error\": \"backup_cleanup_changed\", \"errno\": null}\n");
  // Bytes that are not UTF-8, in a request and after one: the answers must still be JSON.
  fx::write_bytes(folder / "latin1.jsonl",
                  "{\"operation\": \"echo\", \"path\": \"caf\xe9\"}\n{\"path\": \"/x\"}\xf6\x84\xdd\x8b\n"
                  "{\"operation\": \"echo\", \"path\": \"/\xed\xa0\x80\"}\n");
  // Names carried byte for byte in their marked form, both ways, with malformed marks beside them.
  fx::write_bytes(folder / "marked.jsonl",
                  "{\"operation\": \"scan_files\", \"speed_limit_mibps\": 0, "
                  "\"path\": \"\\u0000/archive/M42_Stra%dfe_001.fits\"}\n"
                  "{\"operation\": \"echo\", \"path\": \"\\u0000100%25 %ff\", \"\\u0000%e9\": [\"\\u0000%00x\"]}\n"
                  "{\"result\": {\"\\u0000Stra%dfe.fits\": [10, 1700000000123456789]}}\n"
                  "{\"result\": [\"\\u0000/a/N%e4chte/x.fits\", \"\\u0000%zz\", \"\\u0000%4\"]}\n"
                  "{\"error\": \"\\u0000No such file or directory: '/x/Stra%dfe'\", \"errno\": 2}\n"
                  "{\"operation\": \"echo\", \"path\": \"\\u0000%\"}\n");
  // Listings and statuses in the plain form read straight from the text, and near misses.
  fx::write_bytes(folder / "listings.jsonl",
                  "{\"result\": {\"a.fits\": [5760, 1700000000123456789], \"b c\": [0, -5], \"a.fits\": [1, 2]}}\n"
                  "{\"result\": {}}\n{\"result\": {\"a\": [01, 2]}}\n{\"result\": {\"a\": [-0, 1e3]}}\n"
                  "{\"result\": [[1, 2, 3, 4, 5], [0, -1, 0, 1, 9223372036854775807]]}\n"
                  "{\"result\": [[1, 2, 3, 4, 5], {\"error\": \"gone\", \"errno\": 2}]}\n"
                  "{\"result\": [[1, 2, 3, 4, 5]], \"error\": \"x\"}\n{\"result\": []}\n");
}

void write_destination_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The text already contains the numbers that the values repeat. The target reads the record,
  // writes it back and fills the text with the values.
  fx::write_bytes(folder / "issue.json",
                  R"({"code": "no_space", "text": "5 bytes are needed and only 1 are free at the destination now", )"
                  R"("values": {"needed": 5, "free": 1}})");
  // No newline follows the name, because the target takes the whole input as the path and a line
  // break would become part of the last name.
  fx::write_bytes(folder / "relative", "2024-03-01/M 31/Ha/light_001.fits");
  // The file holds single backslashes. Drive letter, separators and the reserved device name CON
  // matter under Windows rules; the target runs the same text through the other rules as well.
  fx::write_bytes(folder / "windows", "C:\\astro\\CON.fits");
  fx::write_bytes(folder / "duplicate_refusal.json",
                  R"({"code": "duplicate_surplus_changed", "path": "/d/\u00e9.fits", "message": "m"})");
}

void write_manifest_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The header is kept apart from the body so that the torn journal below can cut the body and
  // still begin with a whole run line.
  const std::string header =
      R"({"kind": "run", "run_kind": "organise", "started_at": "2025-01-01T12:00:00+00:00", "root": "/archive", )"
      R"("dry_run": false, "route_evidence": 1, "journal": 1, "plan": "0123456789abcdef", "items": 2})"
      "\n";
  // Item 1 runs its full course: planned, intent, route, move. Item 2 fails and is left
  // unresolved, which is why the end line counts one open operation and the reconciled line names
  // operation 2. The first identity number is 2^64 - 1, which does not fit a signed 64-bit
  // integer.
  const std::string body =
      R"({"kind": "planned", "item": 1, "frame_id": 7, "source": "/n/a.fits", "target": "/archive/a.fits", )"
      R"("companions": [["/n/a.txt", "/archive/a.txt"]]})"
      "\n"
      R"({"kind": "planned", "item": 2, "frame_id": 8, "source": "/n/b.fits", "target": "/archive/b.fits", "companions": []})"
      "\n"
      R"({"kind": "intent", "op": 1, "item": 1, "role": "primary", "frame_id": 7, "source": "/n/a.fits", )"
      R"("target": "/archive/a.fits", "identity": [18446744073709551615, 4096], "size": 4096, "digest": null, )"
      R"("route": "/n", "parent": null, "at": "2025-01-01T12:00:01.5+00:00", "device": 64769, "sample": "ab"})"
      "\n"
      R"({"kind": "route", "source": "/n/a.fits", "target": "/archive/a.fits", "source_route": "/n", )"
      R"("target_inode": 12, "target_size": 4096, "evidence": "held", "evidence_note": null})"
      "\n"
      R"({"kind": "move", "frame_id": 7, "source": "/n/a.fits", "target": "/archive/a.fits", "operation": "rename", )"
      R"("file_hash": null, "size_bytes": 4096, "at": "2025-01-01T12:00:02+00:00", "op": 1, "item": 1})"
      "\n"
      R"({"kind": "intent", "op": 2, "item": 2, "role": "primary", "frame_id": 8, "source": "/n/b.fits", )"
      R"("target": "/archive/b.fits", "identity": null, "size": 1, "digest": null, "route": null, "parent": null, )"
      R"("at": "", "device": null})"
      "\n"
      R"({"kind": "failed", "frame_id": 8, "source": "/n/b.fits", "target": "/archive/b.fits", "error": "E: x", )"
      R"("at": "2025-01-01T12:00:03+00:00", "op": 2, "item": 2, "state": "target-unproven"})"
      "\n"
      R"({"kind": "unresolved", "op": 2, "state": "both-present", "detail": "Nächte", "at": "2025-01-01T12:00:04+00:00"})"
      "\n"
      R"({"kind": "end", "finished_at": "2025-01-01T12:00:05+00:00", "moved": 1, "failed": 0, "open": 1})"
      "\n"
      R"({"kind": "reconciled", "at": "2025-01-01T12:00:06+00:00", "open": 0, "states": {"2": "both-present"}})"
      "\n";
  fx::write_bytes(folder / "journal.jsonl", header + body);
  // The body is cut at half its bytes, and 0xC3 is added: the first byte of a two-byte UTF-8
  // character whose second byte never comes. The file therefore ends without a newline and in
  // broken text, the state an append has to deal with.
  fx::write_bytes(folder / "torn.jsonl", header + body.substr(0, body.size() / 2) + "\xC3");
  // A run line alone, without the journal, route_evidence, plan and items keys of the other
  // header, and with microseconds in its start time.
  fx::write_bytes(folder / "plain.jsonl",
                  R"({"kind": "run", "run_kind": "stacking-output", "started_at": "2025-01-01T12:00:00.000001+00:00", )"
                  R"("root": "/out", "dry_run": false})"
                  "\n");
}

// Frames with extensions, checksums and a table, and a compressed image, each also cut short.
void write_validation_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  fx::write_fits(folder / "light.fits", {{"IMAGETYP", std::string("Light Frame")}}, 6, 4);
  fx::write_fits_with_extension(folder / "extension.fits", {{"ORIGIN", std::string("test")}},
                                {{"EXTNAME", std::string("SCI")}}, 5, 3);
  fx::write_compressed_fits(folder / "compressed.fits", {{"OBJECT", std::string("M 31")}}, 8, 8);
  // One status runs through the CFITSIO calls below. It must start at 0: the create and write
  // routines do nothing once it is positive, so the first failure is kept until the single check
  // after closing.
  fitsfile* f = nullptr;
  int status = 0;
  const std::filesystem::path summed = folder / "summed.fits";
  // The diskfile form takes the name literally, so brackets or other special characters in the
  // folder's path are not read as CFITSIO's extended file name syntax.
  fits_create_diskfile(&f, summed.c_str(), &status);
  // The first axis varies fastest, so this is 4 columns by 2 rows. The product, 8, must match both
  // the pixel array and the count passed to the write call.
  long axes[2] = {4, 2};
  fits_create_img(f, FLOAT_IMG, 2, axes, &status);
  float pixels[8] = {0.5f, 1, 2, 3, 4, 5, 6, 7};
  fits_write_img(f, TFLOAT, 1, 8, pixels, &status);
  // A checksum covers the current unit as it stands, so it is written after the pixels and before
  // the table becomes the current unit. Pixels changed later would no longer match it.
  fits_write_chksum(f, &status);
  // CFITSIO takes column names and formats as pointers to writable characters, which C++ does not
  // allow for string literals, hence the local arrays.
  char name[] = "FLUX";
  // One 32-bit integer per row.
  char form[] = "1J";
  char* names[] = {name};
  char* forms[] = {form};
  // This appends a binary table of one row and one column and makes it the current unit, so the
  // column write and the second checksum apply to the table and not to the image.
  fits_create_tbl(f, BINARY_TBL, 1, 1, names, forms, nullptr, "STARS", &status);
  int flux = 42;
  // Column, first row and first element count from 1, and the last 1 is the number of values.
  fits_write_col(f, TINT, 1, 1, 1, 1, &flux, &status);
  fits_write_chksum(f, &status);
  // Closing flushes what CFITSIO still holds in memory, so it has to come before the file is read
  // back for the shortened copy.
  fits_close_file(f, &status);
  if (status != 0) throw std::runtime_error("could not write summed.fits");
  const std::string bytes = fx::file_bytes(summed);
  // FITS files are built from blocks of 2880 bytes. Header and data of the image and of the table
  // take one block each, 11520 bytes together, and the cut leaves 10520. The file then ends inside
  // its last block, with the row's four bytes present and part of the padding gone.
  fx::write_bytes(folder / "cut.fits", bytes.substr(0, bytes.size() - 1000));
  // The same frame as a gzip stream, which the target also reads as a ".gz" copy.
  const std::string light = fx::file_bytes(folder / "light.fits");
  // Compression matters here: the validation target skips its ".gz" copy for inputs above 4096
  // bytes, and a small frame that is mostly padding packs well below that.
  gzFile packed = gzopen((folder / "light.gz").c_str(), "wb9");
  // The order counts: a failed open stops the chain before the null handle is used. A write
  // reports the uncompressed bytes it took, and closing writes out the rest of the stream, so its
  // result has to be checked too.
  if (!packed || gzwrite(packed, light.data(), static_cast<unsigned>(light.size())) != static_cast<int>(light.size()) ||
      gzclose(packed) != Z_OK) {
    throw std::runtime_error("could not write light.gz");
  }
}

void write_report_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // This text is used twice, as a seed by itself and inside the final report. Its tasks show three
  // states: complete with 30 of 30, failed with 1 of 2, and pending with 0 of 1. The planned 40
  // for copy differs from that task's total of 30.
  const std::string session =
      R"({"tasks": [{"key": "copy", "total": 30, "unit": "bytes", "done": 30, "status": "complete", "seconds": 1.5}, )"
      R"({"key": "logs", "total": 2, "unit": "files", "done": 1, "status": "failed", "seconds": 0.0}, )"
      R"({"key": "finalize", "total": 1, "unit": "step", "done": 0, "status": "pending", "seconds": 0.0}], )"
      R"("active": "", "name": "", "elapsed": 4.25, "state": "failed", "planned": {"copy": 40, "logs": 2, "finalize": 1}, )"
      R"("reused_bytes": 4096, "reuse_total": 8192})";
  fx::write_bytes(folder / "session.json", session);
  // The id must equal the run id that the report target passes to the reader. The skipped list is
  // shorter than its total, 1 against 3, and the second file has null for source, kind and digest.
  fx::write_bytes(folder / "final.json",
                  R"({"format": "corvane-backup-report-v1", "id": "0123456789abcdef0123456789abcdef", )"
                  R"("job": {"id": "job-1", "name": "Archiv Nächte"}, "retry_of": null, "planned_files": 2, )"
                  R"("skipped": ["left/out.fits"], "skipped_total": 3, "session": )" +
                      session +
                      R"(, "files": [{"relative": "a/b.fits", "source": "/src/a/b.fits", "kind": "frame", "digest": "00ff", )"
                      R"("size": 10}, {"relative": "c.txt", "source": null, "kind": null, "digest": null, "size": 0}], )"
                      R"("errors": ["OSError: [Errno 28] No space left on device"]})");
  // The same format at its emptiest: marked as interim, with null for job, planned files and
  // session, and with empty lists.
  fx::write_bytes(folder / "interim.json",
                  R"({"format": "corvane-backup-report-v1", "interim": true, "id": "0123456789abcdef0123456789abcdef", )"
                  R"("job": null, "retry_of": null, "planned_files": null, "skipped": [], "skipped_total": 0, )"
                  R"("session": null, "files": [], "errors": []})");
  // This record has no format key. It is meant for the target's second half, which renders any
  // JSON and then tries it as a stored activity.
  fx::write_bytes(folder / "recovery.json",
                  R"({"id": "r1", "kind": "test", "mode": "sample", "status": "running", "error": "FileAccessTimeout: x", )"
                  R"("check": {}, "files": [{"relative": "a.fits", "size": 3, "digest": "d", "fits": "complete", "fits_hdus": 1}]})");
}

void write_stacking_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The first move has an absolute target below the root; the second has a relative source, a
  // target that climbs out through "..", and null for hash and size. The end line agrees with the
  // two moves and one failure. As several JSON values in a row, the file is turned down by the
  // selection half of the target.
  fx::write_bytes(folder / "output.jsonl",
                  R"({"kind": "run", "run_kind": "stacking-output", "started_at": "2025-01-01T12:00:00+00:00", )"
                  R"("root": "/tmp/corvane-fuzz-out", "dry_run": false, "project_id": 1, "project_name": "M 31", )"
                  R"("stacking_plan_id": 2, "stacking_plan_name": "Final", "output_mode": "copy"})"
                  "\n"
                  R"({"kind": "move", "frame_id": 7, "source": "/tmp/corvane-fuzz-raw/a.fits", )"
                  R"("target": "/tmp/corvane-fuzz-out/M 31/Final/Ha - Ha/2025-01-01/a.fits", "operation": "copy_verify", )"
                  R"("file_hash": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "size_bytes": 0, )"
                  R"("at": "2025-01-01T12:00:01+00:00"})"
                  "\n"
                  R"({"kind": "failed", "frame_id": 8, "source": "/r/b.fits", "target": "/o/b.fits", "error": "E: x", "at": ""})"
                  "\n"
                  R"({"kind": "move", "frame_id": null, "source": "rel", "target": "/tmp/corvane-fuzz-out/../x", )"
                  R"("operation": "hardlink", "file_hash": null, "size_bytes": null, "at": ""})"
                  "\n"
                  R"({"kind": "end", "finished_at": "2025-01-01T12:00:05+00:00", "moved": 2, "failed": 1})"
                  "\n");
  // The first group carries the same ids, filter, line, window mode and interval as the Ha group
  // of the target's small preview. After it come a bare number and a group whose session id is
  // text and whose filter is a number.
  fx::write_bytes(folder / "selection.json",
                  R"({"version": 1, "project_id": 1, "groups": [{"session_id": 3, "night": "2025-01-01", )"
                  R"("filter": "Ha", "line": "Ha", "captured_frame_ids": [1, 2, 3], "assessed_frame_ids": [1, 2], )"
                  R"("frame_ids": [1], "manual_frame_ids": [], "seconds": 300.0, "analysis_profile": null, )"
                  R"("aggregate": null, "min_coverage": null, "window_mode": "model", )"
                  R"("configured_intervals": [["20:00", "23:00"]]}, 5, {"session_id": "3", "filter": 1}]})");
}

void write_inventory_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // One entry serves both the inventory and the journal. The two modification times differ by a
  // single nanosecond, a difference that is lost if they pass through a double.
  const std::string entry =
      R"({"source": "/archive/n/a.fits", "relative": "Disk-0123456789ab/n/a.fits", )"
      R"("digest": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "size": 0, )"
      R"("mtime_ns": 1700000000000000000, "frame_id": 1, "project": "M 31", "kind": "light", "present": false, )"
      R"("independent": true, "object": ".corvane-backup/objects/e3/e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", )"
      R"("verified_at": "2024-03-01T21:00:00+00:00", "target_mtime_ns": 1700000000000000001})";
  fx::write_bytes(folder / "inventory.json",
                  R"({"format": "corvane-backup-v1", "id": "0123456789abcdef0123456789abcdef", "name": "Nächte", )"
                  R"("job": {"id": "j", "name": "n", "root": "/d", "project_ids": null, "include_outputs": false, )"
                  R"("include_catalogue": true, "speed_limit_mibps": 0}, "version": "0.9.58", )"
                  R"("started_at": "2024-03-01T21:00:00+00:00", "status": "complete", "entries": [)" +
                      entry +
                      R"(], "catalogue": {"path": ".corvane-backup/runs/0123456789abcdef0123456789abcdef/catalogue.sqlite3", )"
                      R"("digest": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}, "errors": [], )"
                      R"("retry_of": null, "planned_files": 1, "skipped": ["/x: [Errno 2] gone"], )"
                      R"("destination": {"identity": "fsuuid-1", "kind": "filesystem"}, )"
                      R"("finished_at": "2024-03-01T22:00:00+00:00", "copied_files": 1, "session": {}})");
  // The entry appears twice, then comes a line that breaks off inside a string, so a reader meets
  // a duplicate and a torn tail.
  fx::write_bytes(folder / "completed.jsonl", entry + "\n" + entry + "\n{\"source\": \"torn");
}

// Answers of the scheduler programs (a task definition in UTF-16, a user-id line) and a unit.
void write_scheduler_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The mark FF FE announces UTF-16 with the low byte first, so the loop below must write its
  // bytes in that order.
  std::string task("\xFF\xFE", 2);
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Task version=\"1.2\" "
                            "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"><RegistrationInfo>"
                            "<Description>CORVANE-Backup-0123456789abcdef</Description></RegistrationInfo></Task>")) {
    // Each character becomes its own byte followed by zero, so "T" is 54 00. This holds because
    // the task text is plain ASCII; any other character would need real conversion.
    task += c;
    task += '\0';
  }
  fx::write_bytes(folder / "task.xml", task);
  // The quoted fields hold an account with one backslash and a SID, and the line ends in "\r\n".
  // The target stops hard if a SID is accepted that does not begin with "S-".
  fx::write_bytes(folder / "whoami.csv", "\"pc\\ann\",\"S-1-5-21-100-200-1001\"\r\n");
  fx::write_bytes(folder / "unit.timer",
                  "[Unit]\nDescription=CORVANE-Backup-0123456789abcdef\n\n[Timer]\nOnCalendar=minutely\n");
}

// A version's file journal, verification record and copied operation log, each after the byte
// that picks its kind.
void write_cleanup_check_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // This must stay the object path in the cleanup target's own record, since that target traps
  // when an accepted journal line names another object.
  const std::string object = ".corvane-backup/objects/e3/e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  // The first byte modulo 3 picks the kind, so 0 means the journal. It is built with a count
  // because a zero byte in a literal would end the string at once. The second line is torn.
  fx::write_bytes(folder / "journal", std::string(1, '\0') + R"({"object": ")" + object +
                                          R"(", "digest": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "size": 0})" +
                                          "\n{\"object\": \"torn");
  // Byte 1 picks the verification record.
  fx::write_bytes(folder / "verification", std::string(1, '\1') + R"({"checked_at": "2024-03-01T21:00:00+00:00", "errors": []})");
  // Byte 2 picks the operation log, the one kind for which the target passes true as the second
  // argument.
  fx::write_bytes(folder / "log", std::string(1, '\2') +
                                      R"({"kind": "run", "run_kind": "organise", "root": "/a", "dry_run": false})" + "\n");
}

void write_trash_ledger_seeds(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The text stops after a comma and is not valid JSON by itself; each use adds its state and the
  // closing brace. The inventory path contains the run id and the object path ends in its 64-digit
  // digest, as the target demands of a ledger that is accepted.
  const std::string base =
      R"({"format": "corvane-backup-trash-v1", "run_id": "0123456789abcdef0123456789abcdef", )"
      R"("original_status": "complete", "inventory": ".corvane-backup/runs/0123456789abcdef0123456789abcdef/inventory.json", )"
      R"("objects": [".corvane-backup/objects/e3/e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"], )";
  fx::write_bytes(folder / "deleted.json", base + R"("state": "deleted", "at": "2024-03-01T21:00:00+00:00"})");
  // Of the two ledgers, this is the one with a purge_inventory, so it alone takes the target on to
  // the inventory checks.
  fx::write_bytes(folder / "purging.json",
                  base + R"("state": "purging", "at": "2024-03-01T21:00:00+00:00", "purge_inventory": )"
                         R"({"format": "corvane-backup-v1", "id": "0123456789abcdef0123456789abcdef", "entries": []}, )"
                         R"("purge_files": [{"relative": "x", "size": 1, "mtime_ns": 2, "digest": "d", "owners": []}], )"
                         R"("purge_started_at": "2024-03-02T21:00:00+00:00"})");
}

}  // namespace

int main(int argc, char** argv) {
  // The application object comes first: Qt looks for its image format plugins through it when the
  // sky pictures are saved. It takes argc by reference and may remove options it knows, so the
  // count is checked afterwards.
  QCoreApplication app(argc, argv);
  // Wrong usage ends with 2 and a failure while writing with 1, so a calling script can tell them
  // apart.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    // This has to run before the loop at the end, which copies more files into the same
    // fits_reader folder and does not create it.
    fx::write_seed_files(root / "fits_reader", root / "xisf_reader");
    write_image_seeds(root / "fits_image");
    write_log_seeds(root / "wbpp_log");
    write_sky_seeds(root / "sky_cache");
    write_destination_seeds(root / "destination");
    write_line_seeds(root / "backup_io_lines");
    write_manifest_seeds(root / "manifest");
    write_validation_seeds(root / "validate_fits");
    write_report_seeds(root / "backup_report");
    write_stacking_seeds(root / "stacking_output");
    write_inventory_seeds(root / "backup_inventory");
    write_scheduler_seeds(root / "scheduler_answers");
    write_trash_ledger_seeds(root / "trash_ledger");
    write_cleanup_check_seeds(root / "cleanup_checks");
    // The macro must give the path of an existing folder; a missing one throws and ends the
    // program with 1. The listing does not descend, and copying a subfolder this way fails, so the
    // folder should hold plain files.
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_READER_FINDINGS)) {
      // Without the overwrite option a second run would throw on the first file already there. It
      // also means that a file here replaces a seed of the same name.
      std::filesystem::copy_file(entry.path(), root / "fits_reader" / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  } catch (const std::exception& e) {
    // Seeds written before the failure stay on disk, so the corpus may be incomplete after status
    // 1.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
