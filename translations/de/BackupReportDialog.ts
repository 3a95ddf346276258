<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>BackupReportDialog</name>
    <message>
        <source>The drive did not respond in time. Check its connection before retrying.</source>
        <translation>Das Laufwerk hat nicht rechtzeitig geantwortet. Prüfen Sie die Verbindung, bevor Sie es erneut versuchen.</translation>
    </message>
    <message>
        <source>The destination ran out of space. Free space before retrying.</source>
        <translation>Am Ziel war kein Platz mehr frei. Schaffen Sie Platz, bevor Sie es erneut versuchen.</translation>
    </message>
    <message>
        <source>Access was denied. Check the folder permissions before retrying.</source>
        <translation>Der Zugriff wurde verweigert. Prüfen Sie die Ordnerberechtigungen, bevor Sie es erneut versuchen.</translation>
    </message>
    <message>
        <source>The latest integrity check found a problem. Review the diagnostics before recovery.</source>
        <translation>Die letzte Integritätsprüfung hat ein Problem gefunden. Sehen Sie sich vor einer Wiederherstellung die Diagnose an.</translation>
    </message>
    <message>
        <source>CORVANE or the computer stopped before this run recorded a result. Files completed earlier stay verified; a retry reuses them.</source>
        <translation>CORVANE oder der Computer wurde beendet, bevor dieser Lauf ein Ergebnis festhielt. Bereits abgeschlossene Dateien bleiben geprüft; ein neuer Versuch verwendet sie wieder.</translation>
    </message>
    <message>
        <source>Some files could not be read and were left out on request. Reconnect the drive and use Retry backup to add them.</source>
        <translation>Einige Dateien konnten nicht gelesen werden und wurden auf Wunsch ausgelassen. Schließen Sie das Laufwerk wieder an und fügen Sie sie mit „Sicherung wiederholen“ hinzu.</translation>
    </message>
    <message>
        <source>This run was stopped. Retry backup reuses the files that are already verified.</source>
        <translation>Dieser Lauf wurde angehalten. „Sicherung wiederholen“ verwendet die bereits geprüften Dateien wieder.</translation>
    </message>
    <message>
        <source>This run failed. The report shows the technical details; resolve the cause before retrying.</source>
        <translation>Dieser Lauf ist fehlgeschlagen. Der Bericht zeigt die technischen Einzelheiten; beheben Sie die Ursache, bevor Sie es erneut versuchen.</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Vollständig</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Incomplete</source>
        <translation>Unvollständig</translation>
    </message>
    <message>
        <source>In trash</source>
        <translation>Im Papierkorb</translation>
    </message>
    <message>
        <source>Cleanup interrupted</source>
        <translation>Bereinigung unterbrochen</translation>
    </message>
    <message>
        <source>Permanently deleted</source>
        <translation>Endgültig gelöscht</translation>
    </message>
    <message>
        <source>Imported</source>
        <translation>Importiert</translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>Bestanden</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>Unterbrochen</translation>
    </message>
    <message>
        <source>Not selected</source>
        <translation>Nicht ausgewählt</translation>
    </message>
    <message>
        <source>Full test</source>
        <translation>Vollständiger Test</translation>
    </message>
    <message>
        <source>Sample</source>
        <translation>Stichprobe</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Auswahl</translation>
    </message>
    <message>
        <source>Recovery test report</source>
        <translation>Bericht des Wiederherstellungstests</translation>
    </message>
    <message>
        <source>Recovery session report</source>
        <translation>Bericht der Wiederherstellung</translation>
    </message>
    <message>
        <source>Backup session report</source>
        <translation>Bericht der Sicherung</translation>
    </message>
    <message>
        <source>Recovery destination: {path}</source>
        <translation>Wiederherstellungsziel: {path}</translation>
    </message>
    <message>
        <source>Backup destination: {path}</source>
        <translation>Sicherungsziel: {path}</translation>
    </message>
    <message>
        <source>FITS files read: {files} · Catalogue: {state}</source>
        <translation>Gelesene FITS-Dateien: {files} · Katalog: {state}</translation>
    </message>
    <message>
        <source>The result covers this selection only. Recovered test files are retained.</source>
        <translation>Das Ergebnis gilt nur für diese Auswahl. Wiederhergestellte Testdateien bleiben erhalten.</translation>
    </message>
    <message>
        <source>Started: {start} · Finished: {finish}</source>
        <translation>Begonnen: {start} · Beendet: {finish}</translation>
    </message>
    <message>
        <source>Retry of session: {id}</source>
        <translation>Wiederholung der Sitzung: {id}</translation>
    </message>
    <message>
        <source>This version entered permanent cleanup. Deleted files cannot be restored. This report documents the original backup session.</source>
        <translation>Diese Version wurde endgültig bereinigt. Gelöschte Dateien lassen sich nicht wiederherstellen. Dieser Bericht dokumentiert die ursprüngliche Sicherung.</translation>
    </message>
    <message>
        <source>This recovery was stopped. Completed files and the recorded evidence are retained.</source>
        <translation>Diese Wiederherstellung wurde angehalten. Abgeschlossene Dateien und die festgehaltenen Nachweise bleiben erhalten.</translation>
    </message>
    <message>
        <source>Tasks and duration</source>
        <translation>Aufgaben und Dauer</translation>
    </message>
    <message>
        <source>Checks and diagnostics</source>
        <translation>Prüfungen und Diagnose</translation>
    </message>
    <message>
        <source>Latest integrity check: {date} · {status}</source>
        <translation>Letzte Integritätsprüfung: {date} · {status}</translation>
    </message>
    <message>
        <source>No recorded errors.</source>
        <translation>Keine Fehler festgehalten.</translation>
    </message>
    <message>
        <source>Files left out of this version ({count}):</source>
        <translation>In dieser Version ausgelassene Dateien ({count}):</translation>
    </message>
    <message>
        <source>Recovered files</source>
        <translation>Wiederhergestellte Dateien</translation>
    </message>
    <message>
        <source>Saved files</source>
        <translation>Gesicherte Dateien</translation>
    </message>
    <message>
        <source>Filter reported filenames…</source>
        <translation>Dateinamen im Bericht filtern…</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>FITS read</source>
        <translation>FITS gelesen</translation>
    </message>
    <message>
        <source>SHA-256</source>
        <translation>SHA-256</translation>
    </message>
    <message>
        <source>Reports contain filenames and storage paths. Review them before sharing.</source>
        <translation>Berichte enthalten Dateinamen und Speicherpfade. Prüfen Sie sie, bevor Sie sie weitergeben.</translation>
    </message>
    <message>
        <source>Export HTML…</source>
        <translation>Als HTML exportieren…</translation>
    </message>
    <message>
        <source>Export JSON…</source>
        <translation>Als JSON exportieren…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Export reviewed session report</source>
        <translation>Geprüften Sitzungsbericht exportieren</translation>
    </message>
    <message>
        <source>Files left out</source>
        <translation>Ausgelassene Dateien</translation>
    </message>
    <message>
        <source>Backup name</source>
        <translation>Name der Sicherung</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>Begonnen</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>Beendet</translation>
    </message>
    <message>
        <source>Newly copied files</source>
        <translation>Neu kopierte Dateien</translation>
    </message>
    <message>
        <source>Size in bytes</source>
        <translation>Größe in Byte</translation>
    </message>
    <message>
        <source>Planned files</source>
        <translation>Geplante Dateien</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Vorgang</translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation>Wiederherstellung</translation>
    </message>
    <message>
        <source>Recovery test</source>
        <translation>Wiederherstellungstest</translation>
    </message>
    <message>
        <source>Test scope</source>
        <translation>Testumfang</translation>
    </message>
    <message>
        <source>Selected files</source>
        <translation>Ausgewählte Dateien</translation>
    </message>
    <message>
        <source>Files in this backup</source>
        <translation>Dateien in dieser Sicherung</translation>
    </message>
    <message>
        <source>FITS files read</source>
        <translation>Gelesene FITS-Dateien</translation>
    </message>
    <message>
        <source>Catalogue validation</source>
        <translation>Katalogprüfung</translation>
    </message>
    <message>
        <source>Verified existing files</source>
        <translation>Geprüfte vorhandene Dateien</translation>
    </message>
    <message>
        <source>Retry of session</source>
        <translation>Wiederholung der Sitzung</translation>
    </message>
    <message>
        <source>Latest integrity check</source>
        <translation>Letzte Integritätsprüfung</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Aufgabe</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation>Diagnose</translation>
    </message>
    <message>
        <source>Recovery destination</source>
        <translation>Wiederherstellungsziel</translation>
    </message>
    <message>
        <source>Backup destination</source>
        <translation>Sicherungsziel</translation>
    </message>
    <message numerus="yes">
        <source>%n recovered files · {copied} newly copied · {size}</source>
        <translation>
            <numerusform>%n wiederhergestellte Datei · {copied} neu kopiert · {size}</numerusform>
            <numerusform>%n wiederhergestellte Dateien · {copied} neu kopiert · {size}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n saved files · {copied} newly copied · {size}</source>
        <translation>
            <numerusform>%n gesicherte Datei · {copied} neu kopiert · {size}</numerusform>
            <numerusform>%n gesicherte Dateien · {copied} neu kopiert · {size}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{scope} · {selected} of %n saved files</source>
        <translation>
            <numerusform>{scope} · {selected} von %n gesicherten Datei</numerusform>
            <numerusform>{scope} · {selected} von %n gesicherten Dateien</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Showing {shown} of %n matching files. Exports contain the full report.</source>
        <translation>
            <numerusform>{shown} von %n passenden Datei angezeigt. Exporte enthalten den vollständigen Bericht.</numerusform>
            <numerusform>{shown} von %n passenden Dateien angezeigt. Exporte enthalten den vollständigen Bericht.</numerusform>
        </translation>
    </message>
</context>
</TS>
