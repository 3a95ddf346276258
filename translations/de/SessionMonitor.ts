<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SessionMonitor</name>
    <message>
        <source>Read and analyse source files</source>
        <translation>Quelldateien lesen und analysieren</translation>
    </message>
    <message>
        <source>Check source metadata</source>
        <translation>Metadaten der Quellen prüfen</translation>
    </message>
    <message>
        <source>Check existing backup objects</source>
        <translation>Vorhandene Sicherungsobjekte prüfen</translation>
    </message>
    <message>
        <source>Prepare destination and inventory</source>
        <translation>Ziel und Inventar vorbereiten</translation>
    </message>
    <message>
        <source>Copy new data</source>
        <translation>Neue Daten kopieren</translation>
    </message>
    <message>
        <source>Verify checksums</source>
        <translation>Prüfsummen verifizieren</translation>
    </message>
    <message>
        <source>Back up catalogue</source>
        <translation>Katalog sichern</translation>
    </message>
    <message>
        <source>Back up operation logs</source>
        <translation>Vorgangsprotokolle sichern</translation>
    </message>
    <message>
        <source>Finalize inventory and report</source>
        <translation>Inventar und Bericht abschließen</translation>
    </message>
    <message>
        <source>Move version to trash</source>
        <translation>Version in den Papierkorb verschieben</translation>
    </message>
    <message>
        <source>Restore version from trash</source>
        <translation>Version aus dem Papierkorb wiederherstellen</translation>
    </message>
    <message>
        <source>Evaluate retention rules and inventories</source>
        <translation>Aufbewahrungsregeln und Inventare auswerten</translation>
    </message>
    <message>
        <source>Move selected versions to recoverable trash</source>
        <translation>Ausgewählte Versionen in den wiederherstellbaren Papierkorb verschieben</translation>
    </message>
    <message>
        <source>Finalize retention journal</source>
        <translation>Aufbewahrungsjournal abschließen</translation>
    </message>
    <message>
        <source>Measure storage and inspect all backup references</source>
        <translation>Speicher messen und alle Sicherungsverweise prüfen</translation>
    </message>
    <message>
        <source>Verify files before permanent deletion</source>
        <translation>Dateien vor dem endgültigen Löschen verifizieren</translation>
    </message>
    <message>
        <source>Permanently delete reviewed files</source>
        <translation>Geprüfte Dateien endgültig löschen</translation>
    </message>
    <message>
        <source>Finalize permanent cleanup journals</source>
        <translation>Journale der endgültigen Bereinigung abschließen</translation>
    </message>
    <message>
        <source>Look for leftover copy fragments</source>
        <translation>Nach übrig gebliebenen Kopierfragmenten suchen</translation>
    </message>
    <message>
        <source>Delete reviewed copy fragments</source>
        <translation>Geprüfte Kopierfragmente löschen</translation>
    </message>
    <message>
        <source>Look for interrupted versions</source>
        <translation>Nach unterbrochenen Versionen suchen</translation>
    </message>
    <message>
        <source>Record the outcome of interrupted versions</source>
        <translation>Ergebnis unterbrochener Versionen festhalten</translation>
    </message>
    <message>
        <source>Verify selected backup objects</source>
        <translation>Ausgewählte Sicherungsobjekte verifizieren</translation>
    </message>
    <message>
        <source>Check existing recovery files</source>
        <translation>Vorhandene Wiederherstellungsdateien prüfen</translation>
    </message>
    <message>
        <source>Check recovery destination capacity</source>
        <translation>Platz am Wiederherstellungsziel prüfen</translation>
    </message>
    <message>
        <source>Recover missing files</source>
        <translation>Fehlende Dateien wiederherstellen</translation>
    </message>
    <message>
        <source>Verify recovered files</source>
        <translation>Wiederhergestellte Dateien verifizieren</translation>
    </message>
    <message>
        <source>Recover test files</source>
        <translation>Testdateien wiederherstellen</translation>
    </message>
    <message>
        <source>Verify recovered checksums</source>
        <translation>Prüfsummen der wiederhergestellten Dateien verifizieren</translation>
    </message>
    <message>
        <source>Read FITS structure and image data</source>
        <translation>FITS-Struktur und Bilddaten lesen</translation>
    </message>
    <message>
        <source>Validate catalogue copy</source>
        <translation>Katalogkopie prüfen</translation>
    </message>
    <message>
        <source>Save recovery report</source>
        <translation>Wiederherstellungsbericht speichern</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message>
        <source>Not selected</source>
        <translation>Nicht ausgewählt</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>Begonnen</translation>
    </message>
    <message>
        <source>Elapsed</source>
        <translation>Vergangen</translation>
    </message>
    <message>
        <source>Estimated total</source>
        <translation>Geschätzt gesamt</translation>
    </message>
    <message>
        <source>Remaining</source>
        <translation>Verbleibend</translation>
    </message>
    <message>
        <source>Processing rate</source>
        <translation>Verarbeitungsrate</translation>
    </message>
    <message>
        <source>Processing rate · metadata</source>
        <translation>Verarbeitungsrate · Metadaten</translation>
    </message>
    <message>
        <source>Processing rate · session average</source>
        <translation>Verarbeitungsrate · Sitzungsmittel</translation>
    </message>
    <message>
        <source>{rate}/s</source>
        <translation>{rate}/s</translation>
    </message>
    <message>
        <source>Measuring…</source>
        <translation>Wird gemessen…</translation>
    </message>
    <message>
        <source>Waiting for drive…</source>
        <translation>Warte auf Laufwerk…</translation>
    </message>
    <message>
        <source>Waiting for progress…</source>
        <translation>Warte auf Fortschritt…</translation>
    </message>
    <message>
        <source>Processed: {done} / {total}</source>
        <translation>Verarbeitet: {done} / {total}</translation>
    </message>
    <message>
        <source>Copied: {size}</source>
        <translation>Kopiert: {size}</translation>
    </message>
    <message>
        <source>This task processes metadata; no byte rate is measured.</source>
        <translation>Dieser Schritt verarbeitet Metadaten; es wird keine Byte-Rate gemessen.</translation>
    </message>
    <message>
        <source>Rate measures processed data across the session, including reads and verification.</source>
        <translation>Die Rate misst die verarbeiteten Daten der ganzen Sitzung, einschließlich Lesen und Verifizieren.</translation>
    </message>
    <message>
        <source>Estimates include measured data work; finalization may take additional time.</source>
        <translation>Schätzungen umfassen die gemessene Datenarbeit; das Abschließen kann zusätzlich Zeit brauchen.</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Schritt</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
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
        <source>Backup tasks and measured progress</source>
        <translation>Sicherungsschritte und gemessener Fortschritt</translation>
    </message>
    <message>
        <source>Tasks and times</source>
        <translation>Schritte und Zeiten</translation>
    </message>
    <message>
        <source>Tasks and times ({count})</source>
        <translation>Schritte und Zeiten ({count})</translation>
    </message>
    <message>
        <source>This session has no recorded task timings.</source>
        <translation>Für diese Sitzung wurden keine Schrittzeiten aufgezeichnet.</translation>
    </message>
</context>
</TS>
