<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ScanRootsPage</name>
    <message>
        <source>unknown until next scan</source>
        <translation>unbekannt bis zum nächsten Scan</translation>
    </message>
    <message>
        <source>Search scope</source>
        <translation>Suchbereich</translation>
    </message>
    <message>
        <source>Entire archive</source>
        <translation>Gesamtes Archiv</translation>
    </message>
    <message>
        <source>Import provenance</source>
        <translation>Importherkunft</translation>
    </message>
    <message>
        <source>Import sources</source>
        <translation>Importquellen</translation>
    </message>
    <message>
        <source>Current location</source>
        <translation>Aktueller Ort</translation>
    </message>
    <message>
        <source>Catalogue</source>
        <translation>Katalog</translation>
    </message>
    <message>
        <source>No location selected</source>
        <translation>Kein Ort ausgewählt</translation>
    </message>
    <message>
        <source>the entire archive</source>
        <translation>dem gesamten Archiv</translation>
    </message>
    <message>
        <source>this view</source>
        <translation>dieser Ansicht</translation>
    </message>
    <message>
        <source>Historical import source - first scanned {first}, last scanned {last}, {runs}. Files may now live elsewhere.</source>
        <translation>Historische Importquelle - zuerst gescannt {first}, zuletzt gescannt {last}, {runs}. Die Dateien können inzwischen woanders liegen.</translation>
    </message>
    <message>
        <source>Current catalogue path - {storage} - last scanned {scanned}; storage last seen {seen}</source>
        <translation>Aktueller Katalogpfad - {storage} - zuletzt gescannt {scanned}; Speicher zuletzt gesehen {seen}</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>No catalogue paths are recorded yet.</source>
        <translation>Im Katalog sind noch keine Pfade verzeichnet.</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>{seconds} s</source>
        <translation>{seconds} s</translation>
    </message>
    <message>
        <source>{filter}, {seconds} s</source>
        <translation>{filter}, {seconds} s</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Relative path</source>
        <translation>Relativer Pfad</translation>
    </message>
    <message>
        <source>Storage location</source>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Last scanned</source>
        <translation>Zuletzt gescannt</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>SHA-256</source>
        <translation>SHA-256</translation>
    </message>
    <message>
        <source>Acquisition</source>
        <translation>Aufnahmedaten</translation>
    </message>
    <message>
        <source>Captured</source>
        <translation>Aufgenommen</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>Offset</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Sensor temperature</source>
        <translation>Sensortemperatur</translation>
    </message>
    <message>
        <source>°C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>Binning</source>
        <translation>Binning</translation>
    </message>
    <message>
        <source>Equipment &amp; site</source>
        <translation>Ausrüstung &amp; Standort</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Telescope</source>
        <translation>Teleskop</translation>
    </message>
    <message>
        <source>Focal length</source>
        <translation>Brennweite</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>Pixel size</source>
        <translation>Pixelgröße</translation>
    </message>
    <message>
        <source>µm</source>
        <translation>µm</translation>
    </message>
    <message>
        <source>Site latitude</source>
        <translation>Breite des Standorts</translation>
    </message>
    <message>
        <source>°</source>
        <translation>°</translation>
    </message>
    <message>
        <source>Site longitude</source>
        <translation>Länge des Standorts</translation>
    </message>
    <message>
        <source>Classification</source>
        <translation>Einordnung</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Night</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Frame type</source>
        <translation>Aufnahmetyp</translation>
    </message>
    <message>
        <source>Processing origin</source>
        <translation>Verarbeitungsherkunft</translation>
    </message>
    <message>
        <source>Processing evidence</source>
        <translation>Verarbeitungsbelege</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>Urteil</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Decided by</source>
        <translation>Entschieden durch</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>Processing output</source>
        <translation>Verarbeitungsergebnis</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Pipeline stage</source>
        <translation>Verarbeitungsschritt</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Source frame type</source>
        <translation>Typ der Quellaufnahmen</translation>
    </message>
    <message>
        <source>Master frame count</source>
        <translation>Anzahl Einzelaufnahmen im Master</translation>
    </message>
    <message>
        <source>Object</source>
        <translation>Objekt</translation>
    </message>
    <message>
        <source>Described</source>
        <translation>Beschrieben</translation>
    </message>
    <message>
        <source>Evidence</source>
        <translation>Belege</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Session</source>
        <translation>Sitzung</translation>
    </message>
    <message>
        <source>Filter / exposure</source>
        <translation>Filter / Belichtung</translation>
    </message>
    <message>
        <source>File browser</source>
        <translation>Dateibrowser</translation>
    </message>
    <message>
        <source>Browse what the catalogue records at its current location. Import sources remain separate historical provenance.</source>
        <translation>Durchsuchen Sie, was der Katalog an seinem aktuellen Ort verzeichnet. Importquellen bleiben als historische Herkunft getrennt.</translation>
    </message>
    <message>
        <source>Scan folder…</source>
        <translation>Ordner scannen…</translation>
    </message>
    <message>
        <source>Up one folder</source>
        <translation>Einen Ordner nach oben</translation>
    </message>
    <message>
        <source>Go to path…</source>
        <translation>Zu Pfad gehen…</translation>
    </message>
    <message>
        <source>Search names, paths, projects or sessions…</source>
        <translation>Namen, Pfade, Projekte oder Sitzungen suchen…</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Bereich</translation>
    </message>
    <message>
        <source>This folder</source>
        <translation>Dieser Ordner</translation>
    </message>
    <message>
        <source>At this location</source>
        <translation>An diesem Ort</translation>
    </message>
    <message>
        <source>FITS header…</source>
        <translation>FITS-Header…</translation>
    </message>
    <message>
        <source>Catalogue map</source>
        <translation>Katalogübersicht</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Show only:</source>
        <translation>Nur zeigen:</translation>
    </message>
    <message>
        <source>Without project</source>
        <translation>Ohne Projekt</translation>
    </message>
    <message>
        <source>No catalogue files match this view.</source>
        <translation>Keine Katalogdateien passen zu dieser Ansicht.</translation>
    </message>
    <message>
        <source>Retry catalogue read</source>
        <translation>Katalog erneut lesen</translation>
    </message>
    <message>
        <source>The catalogue could not be loaded: {error}</source>
        <translation>Der Katalog konnte nicht geladen werden: {error}</translation>
    </message>
    <message>
        <source>volume root</source>
        <translation>Wurzel des Datenträgers</translation>
    </message>
    <message>
        <source>Ignored by scanner rule: {path}</source>
        <translation>Durch Scanregel ausgeschlossen: {path}</translation>
    </message>
    <message>
        <source>Raw lights are auxiliary below: {path}</source>
        <translation>Roh-Lights sind darunter Hilfsaufnahmen: {path}</translation>
    </message>
    <message>
        <source>Storage locations</source>
        <translation>Speicherorte</translation>
    </message>
    <message>
        <source>Mount unknown</source>
        <translation>Einhängepunkt unbekannt</translation>
    </message>
    <message>
        <source>Last scanned: {when}</source>
        <translation>Zuletzt gescannt: {when}</translation>
    </message>
    <message>
        <source>First scanned {first}; last scanned {last}; {runs}; {seen}; {unreadable} unreadable in the last run.</source>
        <translation>Zuerst gescannt {first}; zuletzt gescannt {last}; {runs}; {seen}; {unreadable} im letzten Durchlauf unlesbar.</translation>
    </message>
    <message>
        <source>Go to catalogue path</source>
        <translation>Zu Katalogpfad gehen</translation>
    </message>
    <message>
        <source>Absolute folder or file path:</source>
        <translation>Absoluter Ordner- oder Dateipfad:</translation>
    </message>
    <message>
        <source>Absolute path required</source>
        <translation>Absoluter Pfad erforderlich</translation>
    </message>
    <message>
        <source>Choose an absolute path so its storage volume is unambiguous.</source>
        <translation>Wählen Sie einen absoluten Pfad, damit sein Datenträger eindeutig ist.</translation>
    </message>
    <message>
        <source>Path not in catalogue</source>
        <translation>Pfad nicht im Katalog</translation>
    </message>
    <message>
        <source>No recorded folder or file matches this path.</source>
        <translation>Kein verzeichneter Ordner und keine verzeichnete Datei passt zu diesem Pfad.</translation>
    </message>
    <message>
        <source>Catalogue entry not found</source>
        <translation>Katalogeintrag nicht gefunden</translation>
    </message>
    <message>
        <source>This frame is no longer present in the catalogue.</source>
        <translation>Diese Aufnahme ist nicht mehr im Katalog vorhanden.</translation>
    </message>
    <message>
        <source>Explorer</source>
        <translation>Explorer</translation>
    </message>
    <message>
        <source>Open in Explorer</source>
        <translation>Im Dateimanager öffnen</translation>
    </message>
    <message>
        <source>Copy path</source>
        <translation>Pfad kopieren</translation>
    </message>
    <message>
        <source>Copy absolute path</source>
        <translation>Absoluten Pfad kopieren</translation>
    </message>
    <message>
        <source>Copy path relative to the volume</source>
        <translation>Pfad relativ zum Datenträger kopieren</translation>
    </message>
    <message>
        <source>Show the FITS header values stored in the catalogue</source>
        <translation>Die im Katalog gespeicherten FITS-Header-Werte anzeigen</translation>
    </message>
    <message>
        <source>Manage</source>
        <translation>Verwalten</translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation>Erneut scannen</translation>
    </message>
    <message>
        <source>Ignore…</source>
        <translation>Ignorieren…</translation>
    </message>
    <message>
        <source>Stop ignoring…</source>
        <translation>Nicht mehr ignorieren…</translation>
    </message>
    <message>
        <source>Treat as auxiliary…</source>
        <translation>Als Hilfsaufnahmen behandeln…</translation>
    </message>
    <message>
        <source>Stop classifying future scans…</source>
        <translation>Künftige Scans nicht mehr einordnen…</translation>
    </message>
    <message>
        <source>Check availability</source>
        <translation>Verfügbarkeit prüfen</translation>
    </message>
    <message>
        <source>Missing only</source>
        <translation>Nur fehlende</translation>
    </message>
    <message>
        <source>Relink volume…</source>
        <translation>Datenträger neu verknüpfen…</translation>
    </message>
    <message>
        <source>Relinking requires a stable filesystem or network-share identity. A mount path alone cannot identify disconnected storage.</source>
        <translation>Neu verknüpfen erfordert eine stabile Dateisystem- oder Netzfreigabe-Kennung. Ein Einhängepfad allein kann getrennten Speicher nicht erkennen.</translation>
    </message>
    <message>
        <source>Remove from catalogue…</source>
        <translation>Aus dem Katalog entfernen…</translation>
    </message>
    <message>
        <source>Remove subtree…</source>
        <translation>Teilbaum entfernen…</translation>
    </message>
    <message>
        <source>Remove import…</source>
        <translation>Import entfernen…</translation>
    </message>
    <message>
        <source>Remove selection from catalogue…</source>
        <translation>Auswahl aus dem Katalog entfernen…</translation>
    </message>
    <message>
        <source>Continue in…</source>
        <translation>Weiter in…</translation>
    </message>
    <message>
        <source>Assistant</source>
        <translation>Assistent</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantäne</translation>
    </message>
    <message>
        <source>Show in project</source>
        <translation>Im Projekt zeigen</translation>
    </message>
    <message>
        <source>Show in session</source>
        <translation>In der Sitzung zeigen</translation>
    </message>
    <message>
        <source>Plan this folder in the assistant</source>
        <translation>Diesen Ordner im Assistenten planen</translation>
    </message>
    <message>
        <source>View this frame in Quarantine</source>
        <translation>Dieses Bild in der Quarantäne ansehen</translation>
    </message>
    <message>
        <source>Show calibration for this light</source>
        <translation>Kalibrierung für dieses Light zeigen</translation>
    </message>
    <message>
        <source>the volume root</source>
        <translation>die Wurzel des Datenträgers</translation>
    </message>
    <message>
        <source>Path is ignored</source>
        <translation>Pfad wird ignoriert</translation>
    </message>
    <message>
        <source>Stop ignoring this path before scanning it. The active rule is {path}.</source>
        <translation>Heben Sie das Ignorieren dieses Pfads auf, bevor Sie ihn scannen. Die aktive Regel ist {path}.</translation>
    </message>
    <message>
        <source>Rescan this subtree?</source>
        <translation>Diesen Teilbaum erneut scannen?</translation>
    </message>
    <message>
        <source>CORVANE will read this current folder as an import source. Known files keep their original import provenance; newly found files belong to this subtree import. No file is changed.</source>
        <translation>CORVANE liest diesen Ordner als Importquelle. Bekannte Dateien behalten ihre ursprüngliche Importherkunft; neu gefundene Dateien gehören zu diesem Teilbaum-Import. Keine Datei wird verändert.</translation>
    </message>
    <message>
        <source>Ignore this path?</source>
        <translation>Diesen Pfad ignorieren?</translation>
    </message>
    <message>
        <source>Future scans will skip {path} and every folder below it. Existing catalogue entries remain visible, and no file is deleted or moved.</source>
        <translation>Künftige Scans überspringen {path} und jeden Ordner darunter. Vorhandene Katalogeinträge bleiben sichtbar, und keine Datei wird gelöscht oder verschoben.</translation>
    </message>
    <message>
        <source>Scanner now ignores {path} and its descendants.</source>
        <translation>Der Scanner ignoriert jetzt {path} und alles darunter.</translation>
    </message>
    <message>
        <source>Stop ignoring this path?</source>
        <translation>Diesen Pfad nicht mehr ignorieren?</translation>
    </message>
    <message>
        <source>This removes the rule for {path}. It may make this path and sibling folders available to future scans again. No scan starts automatically.</source>
        <translation>Damit wird die Regel für {path} entfernt. Dieser Pfad und benachbarte Ordner können dadurch für künftige Scans wieder verfügbar werden. Es startet kein Scan automatisch.</translation>
    </message>
    <message>
        <source>Scanner no longer ignores {path}.</source>
        <translation>Der Scanner ignoriert {path} nicht mehr.</translation>
    </message>
    <message>
        <source>Treat this path as auxiliary?</source>
        <translation>Diesen Pfad als Hilfsaufnahmen behandeln?</translation>
    </message>
    <message>
        <source>Raw light frames below {path} will remain in the catalogue but no longer count as project integration. The rule also applies to future scans and can be overridden for an individual capture block.</source>
        <translation>Rohe Light-Bilder unter {path} bleiben im Katalog, zählen aber nicht mehr zur Projektintegration. Die Regel gilt auch für künftige Scans und kann für einen einzelnen Aufnahmeblock übersteuert werden.</translation>
    </message>
    <message>
        <source>Raw lights below {path} are now auxiliary.</source>
        <translation>Rohe Lights unter {path} sind jetzt Hilfsaufnahmen.</translation>
    </message>
    <message>
        <source>Stop applying this auxiliary rule?</source>
        <translation>Diese Hilfsaufnahmen-Regel nicht mehr anwenden?</translation>
    </message>
    <message>
        <source>Future scans will no longer classify {path} automatically. Existing frame decisions stay unchanged so organised files keep their provenance.</source>
        <translation>Künftige Scans ordnen {path} nicht mehr automatisch ein. Bestehende Entscheidungen zu Bildern bleiben unverändert, damit organisierte Dateien ihre Herkunft behalten.</translation>
    </message>
    <message>
        <source>The auxiliary rule for {path} was removed.</source>
        <translation>Die Hilfsaufnahmen-Regel für {path} wurde entfernt.</translation>
    </message>
    <message>
        <source>Select the relocated volume</source>
        <translation>Den verschobenen Datenträger wählen</translation>
    </message>
    <message>
        <source>Could not relink the volume</source>
        <translation>Der Datenträger konnte nicht neu verknüpft werden</translation>
    </message>
    <message>
        <source>Relinked {volume} to {mount}.</source>
        <translation>{volume} wurde mit {mount} neu verknüpft.</translation>
    </message>
    <message>
        <source>Path not available</source>
        <translation>Pfad nicht verfügbar</translation>
    </message>
    <message>
        <source>The catalogue still remembers this path, but its storage is not currently available. Connect the drive and scan it again if its mount point changed.</source>
        <translation>Der Katalog kennt diesen Pfad noch, aber sein Speicher ist derzeit nicht verfügbar. Schließen Sie das Laufwerk an und scannen Sie es erneut, falls sich sein Einhängepunkt geändert hat.</translation>
    </message>
    <message>
        <source>Copied absolute path: {path}</source>
        <translation>Absoluter Pfad kopiert: {path}</translation>
    </message>
    <message>
        <source>Copied volume-relative path: {path}</source>
        <translation>Pfad relativ zum Datenträger kopiert: {path}</translation>
    </message>
    <message>
        <source>Checking recorded paths…</source>
        <translation>Erfasste Pfade werden geprüft…</translation>
    </message>
    <message>
        <source>Availability checked: {available} present, {missing} missing.</source>
        <translation>Verfügbarkeit geprüft: {available} vorhanden, {missing} fehlen.</translation>
    </message>
    <message>
        <source>Availability check failed</source>
        <translation>Verfügbarkeitsprüfung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Could not inspect this catalogue selection</source>
        <translation>Diese Katalogauswahl konnte nicht geprüft werden</translation>
    </message>
    <message>
        <source>Nothing to remove</source>
        <translation>Nichts zu entfernen</translation>
    </message>
    <message>
        <source>This selection contains no catalogue files.</source>
        <translation>Diese Auswahl enthält keine Katalogdateien.</translation>
    </message>
    <message>
        <source>Remove this selection from the catalogue?</source>
        <translation>Diese Auswahl aus dem Katalog entfernen?</translation>
    </message>
    <message>
        <source>Could not make the required safety copy</source>
        <translation>Die erforderliche Sicherheitskopie konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>The import was not removed because its safety copy failed.</source>
        <translation>Der Import wurde nicht entfernt, weil seine Sicherheitskopie fehlgeschlagen ist.</translation>
    </message>
    <message>
        <source>Could not remove the catalogue selection</source>
        <translation>Die Katalogauswahl konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>Removed {path} from the catalogue. No file was touched. Restore {copy} under Database copies to bring the previous state back.</source>
        <translation>{path} wurde aus dem Katalog entfernt. Keine Datei wurde angetastet. Stellen Sie {copy} unter Datenbankkopien wieder her, um den vorherigen Stand zurückzuholen.</translation>
    </message>
    <message>
        <source>CORVANE will remove the catalogue entries associated with:</source>
        <translation>CORVANE entfernt die Katalogeinträge zu:</translation>
    </message>
    <message>
        <source>No file is deleted or moved. {scope_note} A verified database copy will be made first.</source>
        <translation>Keine Datei wird gelöscht oder verschoben. {scope_note} Zuerst wird eine geprüfte Datenbankkopie erstellt.</translation>
    </message>
    <message>
        <source>Removal follows the recorded import, even when the organiser has already moved frames elsewhere. Scanning the same folder again adds its contents back.</source>
        <translation>Das Entfernen folgt dem erfassten Import, auch wenn der Organisator Bilder bereits verschoben hat. Ein erneuter Scan desselben Ordners fügt seinen Inhalt wieder hinzu.</translation>
    </message>
    <message>
        <source>Removal follows the current storage subtree. Historical import sources remain as provenance and may then contain no files.</source>
        <translation>Das Entfernen folgt dem aktuellen Teilbaum des Speichers. Historische Importquellen bleiben als Herkunft erhalten und enthalten dann möglicherweise keine Dateien.</translation>
    </message>
    <message numerus="yes">
        <source>%n matches in {scope} - {size}</source>
        <translation>
            <numerusform>%n Treffer in {scope} - {size}</numerusform>
            <numerusform>%n Treffer in {scope} - {size}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n runs</source>
        <translation>
            <numerusform>%n Durchlauf</numerusform>
            <numerusform>%n Durchläufe</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n FITS files seen</source>
        <translation>
            <numerusform>%n FITS-Datei gesehen</numerusform>
            <numerusform>%n FITS-Dateien gesehen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n locations</source>
        <translation>
            <numerusform>%n Ort</numerusform>
            <numerusform>%n Orte</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n sources</source>
        <translation>
            <numerusform>%n Quelle</numerusform>
            <numerusform>%n Quellen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>• {frames}, including %n assessed frames</source>
        <translation>
            <numerusform>• {frames}, davon %n bewertetes Bild</numerusform>
            <numerusform>• {frames}, davon %n bewertete Bilder</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>• %n processing-output entries</source>
        <translation>
            <numerusform>• %n Eintrag von Verarbeitungsergebnissen</numerusform>
            <numerusform>• %n Einträge von Verarbeitungsergebnissen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>• %n sessions that would otherwise be empty</source>
        <translation>
            <numerusform>• %n Sitzung, die sonst leer wäre</numerusform>
            <numerusform>• %n Sitzungen, die sonst leer wären</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>• {projects} and %n target aliases that would otherwise be empty</source>
        <translation>
            <numerusform>• {projects} und %n Zielalias, die sonst leer wären</numerusform>
            <numerusform>• {projects} und %n Zielaliasse, die sonst leer wären</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>This includes %n shared dark or bias frames. Their files remain on disk, but other projects may show calibration gaps until they are scanned again.</source>
        <translation>
            <numerusform>Darin enthalten ist %n gemeinsam genutztes Dark- oder Bias-Bild. Seine Datei bleibt auf dem Datenträger, aber andere Projekte können Kalibrierungslücken zeigen, bis es erneut gescannt wird.</numerusform>
            <numerusform>Darin enthalten sind %n gemeinsam genutzte Dark- oder Bias-Bilder. Ihre Dateien bleiben auf dem Datenträger, aber andere Projekte können Kalibrierungslücken zeigen, bis sie erneut gescannt werden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Select a file or a folder to see its details.</source>
        <translation>Wählen Sie eine Datei oder einen Ordner, um die Details zu sehen.</translation>
    </message>
</context>
</TS>
