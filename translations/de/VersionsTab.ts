<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>VersionsTab</name>
    <message>
        <source>Recover…</source>
        <translation>Wiederherstellen…</translation>
    </message>
    <message>
        <source>Copies the files you select from this version into a folder you choose. A different file that already exists is never overwritten.</source>
        <translation>Kopiert die gewählten Dateien dieser Version in einen Ordner Ihrer Wahl. Eine abweichende Datei, die schon vorhanden ist, wird nie überschrieben.</translation>
    </message>
    <message>
        <source>Check integrity</source>
        <translation>Integrität prüfen</translation>
    </message>
    <message>
        <source>Reads every file of this version from the backup and compares its checksum. Slow for large archives, but the only way to find silent damage. Changes nothing.</source>
        <translation>Liest jede Datei dieser Version aus der Sicherung und vergleicht ihre Prüfsumme. Bei großen Archiven langsam, aber der einzige Weg, stille Schäden zu finden. Ändert nichts.</translation>
    </message>
    <message>
        <source>Retry backup…</source>
        <translation>Sicherung wiederholen…</translation>
    </message>
    <message>
        <source>Repeats this failed or stopped run as a new version. Files already copied and verified are reused. You review the file list first.</source>
        <translation>Wiederholt diesen fehlgeschlagenen oder angehaltenen Lauf als neue Version. Bereits kopierte und geprüfte Dateien werden wiederverwendet. Sie prüfen zuerst die Dateiliste.</translation>
    </message>
    <message>
        <source>Report…</source>
        <translation>Bericht…</translation>
    </message>
    <message>
        <source>Shows what this run did: files, timings and errors. Uses local records only; no drive is accessed.</source>
        <translation>Zeigt, was dieser Lauf getan hat: Dateien, Zeiten und Fehler. Nutzt nur lokale Aufzeichnungen; auf kein Laufwerk wird zugegriffen.</translation>
    </message>
    <message>
        <source>Recovery test…</source>
        <translation>Wiederherstellungstest…</translation>
    </message>
    <message>
        <source>Restores a sample or all files of this version into a new folder and checks that they can be read. Nothing existing is overwritten; the test files stay on disk.</source>
        <translation>Stellt eine Stichprobe oder alle Dateien dieser Version in einem neuen Ordner wieder her und prüft, dass sie lesbar sind. Nichts Vorhandenes wird überschrieben; die Testdateien bleiben auf dem Datenträger.</translation>
    </message>
    <message>
        <source>Restore catalogue…</source>
        <translation>Katalog wiederherstellen…</translation>
    </message>
    <message>
        <source>Replaces the CORVANE catalogue (database) with the one saved in this version. The current database is kept as a copy and CORVANE restarts.</source>
        <translation>Ersetzt den CORVANE-Katalog (Datenbank) durch den in dieser Version gesicherten. Die aktuelle Datenbank wird als Kopie aufbewahrt, und CORVANE startet neu.</translation>
    </message>
    <message>
        <source>Protect version…</source>
        <translation>Version schützen…</translation>
    </message>
    <message>
        <source>Keeps this version from being deleted, by you or by retention rules, until you remove the protection. You confirm before anything changes.</source>
        <translation>Bewahrt diese Version vor dem Löschen durch Sie oder durch Aufbewahrungsregeln, bis Sie den Schutz aufheben. Sie bestätigen, bevor sich etwas ändert.</translation>
    </message>
    <message>
        <source>Move to trash…</source>
        <translation>In den Papierkorb…</translation>
    </message>
    <message>
        <source>Moves this version to the CORVANE trash after a review. It keeps using storage until you clean up, can be restored, and never touches your originals.</source>
        <translation>Verschiebt diese Version nach einer Prüfung in den CORVANE-Papierkorb. Sie belegt weiter Speicher, bis Sie aufräumen, lässt sich wiederherstellen und berührt nie Ihre Originale.</translation>
    </message>
    <message>
        <source>Cleanup interrupted</source>
        <translation>Bereinigung unterbrochen</translation>
    </message>
    <message>
        <source>In trash</source>
        <translation>Im Papierkorb</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>Unterbrochen</translation>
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
        <source>Needs attention</source>
        <translation>Braucht Aufmerksamkeit</translation>
    </message>
    <message>
        <source>Verified</source>
        <translation>Geprüft</translation>
    </message>
    <message>
        <source>Imported · not checked yet</source>
        <translation>Importiert · noch nicht geprüft</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Vollständig</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Permanent cleanup was interrupted. Continue it with Free up space → Storage and trash cleanup.</source>
        <translation>Das endgültige Löschen wurde unterbrochen. Setzen Sie es mit Platz schaffen → Speicher und Papierkorb bereinigen fort.</translation>
    </message>
    <message>
        <source>Storage is retained. Restore this version to use it again.</source>
        <translation>Der Speicher bleibt belegt. Stellen Sie diese Version wieder her, um sie erneut zu verwenden.</translation>
    </message>
    <message>
        <source>Not checked since it was imported. Check integrity once to confirm it is intact.</source>
        <translation>Seit dem Import nicht geprüft. Prüfen Sie einmal die Integrität, um sicherzugehen, dass sie intakt ist.</translation>
    </message>
    <message>
        <source>Last recovery test: {date} · {scope} {selected}/{total} · {state}</source>
        <translation>Letzter Wiederherstellungstest: {date} · {scope} {selected}/{total} · {state}</translation>
    </message>
    <message>
        <source>Full test</source>
        <translation>Volltest</translation>
    </message>
    <message>
        <source>Sample</source>
        <translation>Stichprobe</translation>
    </message>
    <message>
        <source>Backup versions</source>
        <translation>Sicherungsversionen</translation>
    </message>
    <message>
        <source>Trash ({count})</source>
        <translation>Papierkorb ({count})</translation>
    </message>
    <message>
        <source>Free up space</source>
        <translation>Platz schaffen</translation>
    </message>
    <message>
        <source>Removes versions from the trash permanently, or temporary files left by interrupted copies. Each step shows a review first.</source>
        <translation>Entfernt Versionen endgültig aus dem Papierkorb oder temporäre Dateien unterbrochener Kopien. Jeder Schritt zeigt zuerst eine Prüfung.</translation>
    </message>
    <message>
        <source>Storage and trash cleanup…</source>
        <translation>Speicher und Papierkorb bereinigen…</translation>
    </message>
    <message>
        <source>Shows how much space versions, trash and shared files use on one destination. Permanent deletion is a separate, confirmed step.</source>
        <translation>Zeigt, wie viel Platz Versionen, Papierkorb und gemeinsam genutzte Dateien auf einem Ziel belegen. Endgültiges Löschen ist ein eigener, bestätigter Schritt.</translation>
    </message>
    <message>
        <source>Leftover copy fragments…</source>
        <translation>Übrig gebliebene Kopierreste…</translation>
    </message>
    <message>
        <source>Finds temporary files that interrupted copies left on a backup destination and lists them. Nothing is deleted until you review the list and confirm.</source>
        <translation>Findet temporäre Dateien, die unterbrochene Kopien auf einem Sicherungsziel hinterlassen haben, und listet sie auf. Nichts wird gelöscht, bevor Sie die Liste geprüft und bestätigt haben.</translation>
    </message>
    <message>
        <source>Finish interrupted versions…</source>
        <translation>Unterbrochene Versionen abschließen…</translation>
    </message>
    <message>
        <source>Finds stopped or interrupted versions whose inventory on a backup destination still says running, and records their outcome after your review. Nothing is deleted.</source>
        <translation>Findet angehaltene oder unterbrochene Versionen, deren Inventar auf einem Sicherungsziel noch „läuft“ angibt, und hält nach Ihrer Prüfung ihr Ergebnis fest. Nichts wird gelöscht.</translation>
    </message>
    <message>
        <source>Versions in the trash still use storage and can be restored. Free up space deletes them permanently, after a review.</source>
        <translation>Versionen im Papierkorb belegen weiter Speicher und lassen sich wiederherstellen. Platz schaffen löscht sie nach einer Prüfung endgültig.</translation>
    </message>
    <message>
        <source>Each backup run creates a version. Recover files from a version, or check that it is still intact.</source>
        <translation>Jeder Sicherungslauf erzeugt eine Version. Stellen Sie Dateien aus einer Version wieder her oder prüfen Sie, ob sie noch intakt ist.</translation>
    </message>
    <message>
        <source>The trash is empty.</source>
        <translation>Der Papierkorb ist leer.</translation>
    </message>
    <message>
        <source>Your backup history will appear here.</source>
        <translation>Ihr Sicherungsverlauf erscheint hier.</translation>
    </message>
    <message>
        <source>Page {page} of {total}</source>
        <translation>Seite {page} von {total}</translation>
    </message>
    <message>
        <source>Newer backups</source>
        <translation>Neuere Sicherungen</translation>
    </message>
    <message>
        <source>Older backups</source>
        <translation>Ältere Sicherungen</translation>
    </message>
    <message>
        <source>Checksums last confirmed: {date}</source>
        <translation>Prüfsummen zuletzt bestätigt: {date}</translation>
    </message>
    <message>
        <source>Protected from deletion</source>
        <translation>Vor dem Löschen geschützt</translation>
    </message>
    <message>
        <source>Restore from trash…</source>
        <translation>Aus dem Papierkorb wiederherstellen…</translation>
    </message>
    <message>
        <source>Shows what moves back, then returns this version to the version list. Nothing is overwritten.</source>
        <translation>Zeigt, was zurückkommt, und bringt diese Version dann in die Versionsliste zurück. Nichts wird überschrieben.</translation>
    </message>
    <message>
        <source>Remove protection…</source>
        <translation>Schutz aufheben…</translation>
    </message>
    <message>
        <source>Allows this version to be deleted again by you or by retention rules. You confirm before anything changes.</source>
        <translation>Erlaubt wieder, dass diese Version von Ihnen oder durch Aufbewahrungsregeln gelöscht wird. Sie bestätigen, bevor sich etwas ändert.</translation>
    </message>
    <message>
        <source>This version is protected. Remove its protection first, then move it to the trash.</source>
        <translation>Diese Version ist geschützt. Heben Sie zuerst den Schutz auf und verschieben Sie sie dann in den Papierkorb.</translation>
    </message>
    <message>
        <source>Opening local session report…</source>
        <translation>Lokaler Sitzungsbericht wird geöffnet…</translation>
    </message>
    <message>
        <source>This file already exists. Choose a new filename for the report.</source>
        <translation>Diese Datei gibt es bereits. Wählen Sie einen neuen Dateinamen für den Bericht.</translation>
    </message>
    <message>
        <source>Exporting session report…</source>
        <translation>Sitzungsbericht wird exportiert…</translation>
    </message>
    <message>
        <source>Report exported</source>
        <translation>Bericht exportiert</translation>
    </message>
    <message>
        <source>Session report saved to {path}</source>
        <translation>Sitzungsbericht gespeichert unter {path}</translation>
    </message>
    <message>
        <source>The recovery folder is currently unavailable.</source>
        <translation>Der Wiederherstellungsordner ist derzeit nicht verfügbar.</translation>
    </message>
    <message>
        <source>Checking recovery folder…</source>
        <translation>Wiederherstellungsordner wird geprüft…</translation>
    </message>
    <message>
        <source>Checking destination identity…</source>
        <translation>Identität des Ziels wird geprüft…</translation>
    </message>
    <message>
        <source>Binding reviewed destination…</source>
        <translation>Geprüftes Ziel wird verknüpft…</translation>
    </message>
    <message>
        <source>Opening backup inventory…</source>
        <translation>Sicherungsinventar wird geöffnet…</translation>
    </message>
    <message>
        <source>Preparing recovery test preview…</source>
        <translation>Vorschau des Wiederherstellungstests wird vorbereitet…</translation>
    </message>
    <message>
        <source>Recovery test: {name}</source>
        <translation>Wiederherstellungstest: {name}</translation>
    </message>
    <message>
        <source>Recovering and testing files…</source>
        <translation>Dateien werden wiederhergestellt und getestet…</translation>
    </message>
    <message>
        <source>Preparing deletion preview…</source>
        <translation>Löschvorschau wird vorbereitet…</translation>
    </message>
    <message>
        <source>Moving backup to trash…</source>
        <translation>Sicherung wird in den Papierkorb verschoben…</translation>
    </message>
    <message>
        <source>Move to trash: {name}</source>
        <translation>In den Papierkorb: {name}</translation>
    </message>
    <message>
        <source>Checking trash restore destination…</source>
        <translation>Ziel der Wiederherstellung aus dem Papierkorb wird geprüft…</translation>
    </message>
    <message>
        <source>Restoring backup from trash…</source>
        <translation>Sicherung wird aus dem Papierkorb wiederhergestellt…</translation>
    </message>
    <message>
        <source>Restore from trash: {name}</source>
        <translation>Aus dem Papierkorb wiederherstellen: {name}</translation>
    </message>
    <message>
        <source>Version protection</source>
        <translation>Versionsschutz</translation>
    </message>
    <message>
        <source>Remove deletion protection from this version?</source>
        <translation>Den Löschschutz dieser Version aufheben?</translation>
    </message>
    <message>
        <source>Protect this version from deletion and retention cleanup?</source>
        <translation>Diese Version vor Löschen und Bereinigung durch Aufbewahrungsregeln schützen?</translation>
    </message>
    <message>
        <source>Protection is stored in this CORVANE profile. It does not make the storage immutable and does not block changes outside CORVANE.</source>
        <translation>Der Schutz wird in diesem CORVANE-Profil gespeichert. Er macht den Speicher nicht unveränderlich und verhindert keine Änderungen außerhalb von CORVANE.</translation>
    </message>
    <message>
        <source>Remove protection</source>
        <translation>Schutz aufheben</translation>
    </message>
    <message>
        <source>Protect version</source>
        <translation>Version schützen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Saving version protection…</source>
        <translation>Versionsschutz wird gespeichert…</translation>
    </message>
    <message>
        <source>Check failed</source>
        <translation>Prüfung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Damage found</source>
        <translation>Schaden gefunden</translation>
    </message>
    <message>
        <source>The last integrity check could not finish. Check integrity again once the destination can be read.</source>
        <translation>Die letzte Integritätsprüfung konnte nicht zu Ende laufen. Prüfen Sie die Integrität erneut, sobald das Ziel lesbar ist.</translation>
    </message>
    <message numerus="yes">
        <source>The last integrity check found %n damaged or missing files.</source>
        <translation>
            <numerusform>Die letzte Integritätsprüfung hat %n beschädigte oder fehlende Datei gefunden.</numerusform>
            <numerusform>Die letzte Integritätsprüfung hat %n beschädigte oder fehlende Dateien gefunden.</numerusform>
        </translation>
    </message>
    <message>
        <source>The catalogue copy of this version is damaged.</source>
        <translation>Die Katalogkopie dieser Version ist beschädigt.</translation>
    </message>
    <message>
        <source>Recover what you need from an intact version, and check this one again after repairing the destination.</source>
        <translation>Stellen Sie Benötigtes aus einer intakten Version wieder her und prüfen Sie diese Version erneut, sobald das Ziel repariert ist.</translation>
    </message>
    <message numerus="yes">
        <source>{date} · %n files · {size}</source>
        <translation>
            <numerusform>{date} · %n Datei · {size}</numerusform>
            <numerusform>{date} · %n Dateien · {size}</numerusform>
        </translation>
    </message>
</context>
</TS>
