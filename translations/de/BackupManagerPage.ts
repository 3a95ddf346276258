<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>BackupManagerPage</name>
    <message>
        <source>Last backup failed</source>
        <translation>Letzte Sicherung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Integrity check failed</source>
        <translation>Integritätsprüfung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Scheduled operation failed</source>
        <translation>Geplanter Vorgang fehlgeschlagen</translation>
    </message>
    <message>
        <source>Recovery test failed</source>
        <translation>Wiederherstellungstest fehlgeschlagen</translation>
    </message>
    <message>
        <source>No successful backup yet</source>
        <translation>Noch keine erfolgreiche Sicherung</translation>
    </message>
    <message>
        <source>Backup is older than the warning threshold</source>
        <translation>Sicherung ist älter als die Warnschwelle</translation>
    </message>
    <message>
        <source>Integrity check is overdue</source>
        <translation>Integritätsprüfung ist überfällig</translation>
    </message>
    <message>
        <source>Recovery test is overdue</source>
        <translation>Wiederherstellungstest ist überfällig</translation>
    </message>
    <message>
        <source>Copy coverage has not been checked</source>
        <translation>Die Kopienabdeckung wurde noch nicht geprüft</translation>
    </message>
    <message>
        <source>Every file has copy evidence on another volume</source>
        <translation>Jede Datei hat einen Kopienachweis auf einem anderen Laufwerk</translation>
    </message>
    <message>
        <source>Some copies share the source volume</source>
        <translation>Einige Kopien liegen auf dem Quelllaufwerk</translation>
    </message>
    <message>
        <source>Import your capture folders, then create a backup job for your archive.</source>
        <translation>Importieren Sie Ihre Aufnahmeordner und legen Sie dann einen Sicherungsauftrag für Ihr Archiv an.</translation>
    </message>
    <message>
        <source>Refresh coverage to check source files and destinations. Stored backup history alone does not prove a usable copy.</source>
        <translation>Aktualisieren Sie die Abdeckung, um Quelldateien und Ziele zu prüfen. Der gespeicherte Sicherungsverlauf allein belegt keine verwertbare Kopie.</translation>
    </message>
    <message>
        <source>{count} are copied only to the volume that holds the originals, which does not protect them if that volume fails.</source>
        <translation>{count} sind nur auf das Laufwerk der Originale kopiert und damit nicht geschützt, wenn dieses Laufwerk ausfällt.</translation>
    </message>
    <message>
        <source>Create a backup job to protect them.</source>
        <translation>Legen Sie einen Sicherungsauftrag an, um sie zu schützen.</translation>
    </message>
    <message>
        <source>Start a backup to protect the rest.</source>
        <translation>Starten Sie eine Sicherung, um den Rest zu schützen.</translation>
    </message>
    <message>
        <source>Not checked</source>
        <translation>Nicht geprüft</translation>
    </message>
    <message>
        <source>Calibration &amp; unassigned</source>
        <translation>Kalibrierung &amp; nicht zugeordnet</translation>
    </message>
    <message>
        <source>{count} on another volume</source>
        <translation>{count} auf anderem Laufwerk</translation>
    </message>
    <message>
        <source>Coverage uses verified copies whose source and destination metadata still match. Disconnected destinations are not counted as current copies.</source>
        <translation>Die Abdeckung zählt geprüfte Kopien, deren Metadaten an Quelle und Ziel noch übereinstimmen. Getrennte Ziele zählen nicht als aktuelle Kopien.</translation>
    </message>
    <message>
        <source>Backup jobs needing attention: {count}</source>
        <translation>Sicherungsaufträge mit Handlungsbedarf: {count}</translation>
    </message>
    <message>
        <source>… and {count} more</source>
        <translation>… und {count} weitere</translation>
    </message>
    <message>
        <source>A clear view of every project</source>
        <translation>Jedes Projekt im Überblick</translation>
    </message>
    <message>
        <source>Projects with missing copies come first. Calibration and unassigned raw files have their own row.</source>
        <translation>Projekte mit fehlenden Kopien stehen zuerst. Kalibrierung und nicht zugeordnete Rohdateien haben eine eigene Zeile.</translation>
    </message>
    <message>
        <source>Find a project…</source>
        <translation>Projekt suchen…</translation>
    </message>
    <message>
        <source>No matching raw data.</source>
        <translation>Keine passenden Rohdaten.</translation>
    </message>
    <message>
        <source>{projects} · refine the search to see more</source>
        <translation>{projects} · verfeinern Sie die Suche, um mehr zu sehen</translation>
    </message>
    <message>
        <source>Scheduled integrity check: {job}</source>
        <translation>Geplante Integritätsprüfung: {job}</translation>
    </message>
    <message>
        <source>Scheduled recovery test: {job}</source>
        <translation>Geplanter Wiederherstellungstest: {job}</translation>
    </message>
    <message>
        <source>Scheduled backup: {job}</source>
        <translation>Geplante Sicherung: {job}</translation>
    </message>
    <message>
        <source>Preparing a scheduled operation…</source>
        <translation>Geplanter Vorgang wird vorbereitet…</translation>
    </message>
    <message>
        <source>Backup manager</source>
        <translation>Sicherungsverwaltung</translation>
    </message>
    <message>
        <source>Know what is protected. Recover what matters.</source>
        <translation>Wissen, was geschützt ist. Wiederherstellen, was zählt.</translation>
    </message>
    <message>
        <source>Data management</source>
        <translation>Datenverwaltung</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Reloads all jobs and backup versions and checks that the source and destination drives can be reached. Changes nothing.</source>
        <translation>Lädt alle Aufträge und Sicherungsversionen neu und prüft, ob Quell- und Ziellaufwerke erreichbar sind. Ändert nichts.</translation>
    </message>
    <message>
        <source>New backup job</source>
        <translation>Neuer Sicherungsauftrag</translation>
    </message>
    <message>
        <source>Defines what is backed up and where. Nothing is copied until you review the file list and start the backup.</source>
        <translation>Legt fest, was wohin gesichert wird. Kopiert wird erst, wenn Sie die Dateiliste geprüft und die Sicherung gestartet haben.</translation>
    </message>
    <message>
        <source>Open existing backup…</source>
        <translation>Vorhandene Sicherung öffnen…</translation>
    </message>
    <message>
        <source>Reads the version inventories already on a backup drive or share and lists them here. Reads only; nothing on the drive is changed.</source>
        <translation>Liest die Versionsverzeichnisse, die schon auf einem Sicherungslaufwerk oder einer Freigabe liegen, und listet sie hier auf. Liest nur; auf dem Laufwerk wird nichts geändert.</translation>
    </message>
    <message>
        <source>Database copies…</source>
        <translation>Datenbankkopien…</translation>
    </message>
    <message>
        <source>Shows the automatic safety copies of the CORVANE database in your profile and lets you make or restore one.</source>
        <translation>Zeigt die automatischen Sicherheitskopien der CORVANE-Datenbank in Ihrem Profil und lässt Sie eine anlegen oder zurückspielen.</translation>
    </message>
    <message>
        <source>Open log folder</source>
        <translation>Protokollordner öffnen</translation>
    </message>
    <message>
        <source>Opens the folder with CORVANE's diagnostic log. Every backup operation, error and interrupted run is recorded there under the name corvane.backup.</source>
        <translation>Öffnet den Ordner mit dem Diagnoseprotokoll von CORVANE. Jeder Sicherungsvorgang, jeder Fehler und jeder unterbrochene Lauf wird dort unter dem Namen corvane.backup festgehalten.</translation>
    </message>
    <message>
        <source>A raw file counts as copied when a file with the same checksum was seen on another storage location or in a verified backup version.</source>
        <translation>Eine Rohdatei gilt als kopiert, wenn eine Datei mit derselben Prüfsumme an einem anderen Speicherort oder in einer geprüften Sicherungsversion gefunden wurde.</translation>
    </message>
    <message>
        <source>YOUR ARCHIVE</source>
        <translation>IHR ARCHIV</translation>
    </message>
    <message>
        <source>Start with a second copy</source>
        <translation>Beginnen Sie mit einer zweiten Kopie</translation>
    </message>
    <message>
        <source>Another volume</source>
        <translation>Anderes Laufwerk</translation>
    </message>
    <message>
        <source>Same volume</source>
        <translation>Gleiches Laufwerk</translation>
    </message>
    <message>
        <source>Without usable copy evidence</source>
        <translation>Ohne verwertbaren Kopienachweis</translation>
    </message>
    <message>
        <source>RAW FILES</source>
        <translation>ROHDATEIEN</translation>
    </message>
    <message>
        <source>WITH COPY EVIDENCE</source>
        <translation>MIT KOPIENACHWEIS</translation>
    </message>
    <message>
        <source>WITHOUT COPY EVIDENCE</source>
        <translation>OHNE KOPIENACHWEIS</translation>
    </message>
    <message>
        <source>Review backup preview…</source>
        <translation>Sicherungsvorschau prüfen…</translation>
    </message>
    <message>
        <source>Stop safely</source>
        <translation>Sicher anhalten</translation>
    </message>
    <message>
        <source>Finishes the file in progress, keeps everything verified so far and stops. A later run reuses the files that are already complete.</source>
        <translation>Beendet die laufende Datei, behält alles bisher Geprüfte und hält an. Ein späterer Lauf verwendet die bereits fertigen Dateien wieder.</translation>
    </message>
    <message>
        <source>Show backup jobs</source>
        <translation>Sicherungsaufträge zeigen</translation>
    </message>
    <message>
        <source>Opens the backup jobs, where each job shows its problem and the next step.</source>
        <translation>Öffnet die Sicherungsaufträge; jeder Auftrag zeigt dort sein Problem und den nächsten Schritt.</translation>
    </message>
    <message>
        <source>Backup jobs</source>
        <translation>Sicherungsaufträge</translation>
    </message>
    <message>
        <source>A backup job saves what is copied and where. Each run creates a backup version that you can recover files from.</source>
        <translation>Ein Sicherungsauftrag legt fest, was wohin kopiert wird. Jeder Lauf erzeugt eine Sicherungsversion, aus der Sie Dateien wiederherstellen können.</translation>
    </message>
    <message>
        <source>Project coverage</source>
        <translation>Projektabdeckung</translation>
    </message>
    <message>
        <source>Backup versions</source>
        <translation>Sicherungsversionen</translation>
    </message>
    <message>
        <source>Recoveries and tests</source>
        <translation>Wiederherstellungen und Tests</translation>
    </message>
    <message>
        <source>Backup operation</source>
        <translation>Sicherungsvorgang</translation>
    </message>
    <message>
        <source>The operation on this page is finishing.</source>
        <translation>Der Vorgang auf dieser Seite wird gerade abgeschlossen.</translation>
    </message>
    <message>
        <source>A scheduled operation is running.</source>
        <translation>Ein geplanter Vorgang läuft.</translation>
    </message>
    <message>
        <source>Finish interrupted versions…</source>
        <translation>Unterbrochene Versionen abschließen…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>The backup settings changed after the preview. Review the job and start again.</source>
        <translation>Die Sicherungseinstellungen haben sich nach der Vorschau geändert. Prüfen Sie den Auftrag und starten Sie erneut.</translation>
    </message>
    <message>
        <source>The backup repository changed after the preview. Review storage again.</source>
        <translation>Das Sicherungsarchiv hat sich nach der Vorschau geändert. Prüfen Sie den Speicher erneut.</translation>
    </message>
    <message>
        <source>The leftover fragments changed after the review. Nothing more was deleted; review them again.</source>
        <translation>Die übrig gebliebenen Fragmente haben sich nach der Prüfung geändert. Es wurde nichts weiter gelöscht; prüfen Sie sie erneut.</translation>
    </message>
    <message>
        <source>A file was refused because it is not a leftover copy fragment.</source>
        <translation>Eine Datei wurde abgelehnt, weil sie kein übrig gebliebenes Kopierfragment ist.</translation>
    </message>
    <message>
        <source>This folder does not contain a CORVANE backup repository.</source>
        <translation>Dieser Ordner enthält kein CORVANE-Sicherungsarchiv.</translation>
    </message>
    <message>
        <source>There are no leftover fragments to delete.</source>
        <translation>Es gibt keine übrig gebliebenen Fragmente zum Löschen.</translation>
    </message>
    <message>
        <source>Select trash versions before confirming permanent deletion.</source>
        <translation>Wählen Sie Versionen im Papierkorb aus, bevor Sie das endgültige Löschen bestätigen.</translation>
    </message>
    <message>
        <source>A stopped or interrupted backup on this destination has not yet recorded its final inventory there, so cleanup cannot rule out references that were never published. Choose Finish interrupted versions… to record its outcome, then review storage again.</source>
        <translation>Eine angehaltene oder unterbrochene Sicherung auf diesem Ziel hat ihr endgültiges Verzeichnis dort noch nicht festgehalten, daher kann die Bereinigung nie veröffentlichte Verweise nicht ausschließen. Wählen Sie „Unterbrochene Versionen abschließen…“, um ihr Ergebnis festzuhalten, und prüfen Sie den Speicher dann erneut.</translation>
    </message>
    <message>
        <source>The interrupted versions changed after the review. Nothing more was written; review them again.</source>
        <translation>Die unterbrochenen Versionen haben sich nach der Prüfung geändert. Es wurde nichts weiter geschrieben; prüfen Sie sie erneut.</translation>
    </message>
    <message>
        <source>An inventory or file journal on this destination is not in the form CORVANE writes. Nothing was changed.</source>
        <translation>Ein Verzeichnis oder Dateijournal auf diesem Ziel hat nicht die Form, die CORVANE schreibt. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>There are no interrupted versions to finish.</source>
        <translation>Es gibt keine unterbrochenen Versionen zum Abschließen.</translation>
    </message>
    <message>
        <source>Cleanup was blocked because the repository contains unknown, missing or linked files. No unreviewed files will be deleted.</source>
        <translation>Die Bereinigung wurde verhindert, weil das Archiv unbekannte, fehlende oder verknüpfte Dateien enthält. Ungeprüfte Dateien werden nicht gelöscht.</translation>
    </message>
    <message>
        <source>This version is protected. Remove its protection explicitly before deleting it.</source>
        <translation>Diese Version ist geschützt. Heben Sie ihren Schutz ausdrücklich auf, bevor Sie sie löschen.</translation>
    </message>
    <message>
        <source>The job, retention rules or backup versions changed. Refresh and review cleanup again.</source>
        <translation>Der Auftrag, die Aufbewahrungsregeln oder die Sicherungsversionen haben sich geändert. Aktualisieren Sie und prüfen Sie die Bereinigung erneut.</translation>
    </message>
    <message>
        <source>Enable retention rules for an active backup job before reviewing cleanup.</source>
        <translation>Aktivieren Sie Aufbewahrungsregeln für einen aktiven Sicherungsauftrag, bevor Sie die Bereinigung prüfen.</translation>
    </message>
    <message>
        <source>Select at least one eligible version in the cleanup preview.</source>
        <translation>Wählen Sie in der Bereinigungsvorschau mindestens eine infrage kommende Version aus.</translation>
    </message>
    <message>
        <source>The destination identity changed. Review its binding before backing up.</source>
        <translation>Die Identität des Ziels hat sich geändert. Prüfen Sie seine Bindung, bevor Sie sichern.</translation>
    </message>
    <message>
        <source>The destination changed after the preview. Review it again.</source>
        <translation>Das Ziel hat sich nach der Vorschau geändert. Prüfen Sie es erneut.</translation>
    </message>
    <message>
        <source>Recovery tests require a complete backup version.</source>
        <translation>Wiederherstellungstests setzen eine vollständige Sicherungsversion voraus.</translation>
    </message>
    <message>
        <source>Reading backup coverage…</source>
        <translation>Sicherungsabdeckung wird gelesen…</translation>
    </message>
    <message>
        <source>Stopping safely…</source>
        <translation>Wird sicher angehalten…</translation>
    </message>
    <message>
        <source>Waiting for file access ({seconds}s): {path}</source>
        <translation>Warten auf Dateizugriff ({seconds} s): {path}</translation>
    </message>
    <message>
        <source>Finishing…</source>
        <translation>Wird abgeschlossen…</translation>
    </message>
    <message>
        <source>Finished: {subject}</source>
        <translation>Abgeschlossen: {subject}</translation>
    </message>
    <message>
        <source>Backup operation failed.</source>
        <translation>Der Sicherungsvorgang ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Stopped safely. Verified files remain available for the next run.</source>
        <translation>Sicher angehalten. Geprüfte Dateien bleiben für den nächsten Lauf verfügbar.</translation>
    </message>
    <message>
        <source>Cleanup stopped. Versions already moved remain recoverable in the trash.</source>
        <translation>Bereinigung angehalten. Bereits verschobene Versionen bleiben im Papierkorb wiederherstellbar.</translation>
    </message>
    <message>
        <source>Permanent cleanup stopped. Deleted files cannot be restored. Review storage to continue.</source>
        <translation>Endgültige Bereinigung angehalten. Gelöschte Dateien können nicht wiederhergestellt werden. Prüfen Sie den Speicher, um fortzufahren.</translation>
    </message>
    <message>
        <source>All backup checksums verified.</source>
        <translation>Alle Prüfsummen der Sicherung sind bestätigt.</translation>
    </message>
    <message>
        <source>Backup preview: {job}</source>
        <translation>Sicherungsvorschau: {job}</translation>
    </message>
    <message>
        <source>Backup: {job}</source>
        <translation>Sicherung: {job}</translation>
    </message>
    <message>
        <source>Checking backup integrity…</source>
        <translation>Sicherung wird auf Unversehrtheit geprüft…</translation>
    </message>
    <message>
        <source>Checking files and existing copies…</source>
        <translation>Dateien und vorhandene Kopien werden geprüft…</translation>
    </message>
    <message>
        <source>Checking the catalogue copy…</source>
        <translation>Katalogkopie wird geprüft…</translation>
    </message>
    <message>
        <source>Checking the recovery destination…</source>
        <translation>Wiederherstellungsziel wird geprüft…</translation>
    </message>
    <message>
        <source>Integrity check: {name}</source>
        <translation>Prüfung der Unversehrtheit: {name}</translation>
    </message>
    <message>
        <source>Only failed or stopped backup runs can be retried.</source>
        <translation>Nur fehlgeschlagene oder angehaltene Sicherungsläufe können wiederholt werden.</translation>
    </message>
    <message>
        <source>Opening backup inventory…</source>
        <translation>Sicherungsinventar wird geöffnet…</translation>
    </message>
    <message>
        <source>Reading portable backup inventories…</source>
        <translation>Mitgebrachte Sicherungsinventare werden gelesen…</translation>
    </message>
    <message>
        <source>Recovering and verifying files…</source>
        <translation>Dateien werden wiederhergestellt und geprüft…</translation>
    </message>
    <message>
        <source>Recovery complete</source>
        <translation>Wiederherstellung abgeschlossen</translation>
    </message>
    <message>
        <source>Recovery from {name}</source>
        <translation>Wiederherstellung aus {name}</translation>
    </message>
    <message>
        <source>Replace the current catalogue with the copy from {date}? The current database is kept as a recovery file. Image files are unchanged. CORVANE will restart.</source>
        <translation>Den aktuellen Katalog durch die Kopie vom {date} ersetzen? Die aktuelle Datenbank bleibt als Wiederherstellungsdatei erhalten. Bilddateien bleiben unverändert. CORVANE startet neu.</translation>
    </message>
    <message>
        <source>The restored catalogue forgets what was recorded after this copy was made: the recovery history, recovery-test reports and integrity-check results. Backup versions are brought in line with what their destinations hold.</source>
        <translation>Der wiederhergestellte Katalog vergisst, was nach dieser Kopie aufgezeichnet wurde: den Verlauf der Wiederherstellungen, die Berichte der Wiederherstellungstests und die Ergebnisse der Integritätsprüfungen. Die Sicherungsversionen werden mit dem abgeglichen, was ihre Ziele enthalten.</translation>
    </message>
    <message>
        <source>Restore the deleted backup plan before retrying this run.</source>
        <translation>Stellen Sie den gelöschten Sicherungsplan wieder her, bevor Sie diesen Lauf wiederholen.</translation>
    </message>
    <message>
        <source>Restore this catalogue?</source>
        <translation>Diesen Katalog wiederherstellen?</translation>
    </message>
    <message>
        <source>Stop scheduled operations before restoring the catalogue.</source>
        <translation>Halten Sie geplante Vorgänge an, bevor Sie den Katalog wiederherstellen.</translation>
    </message>
    <message>
        <source>The backup plan has changed. Start a new backup from the plan instead.</source>
        <translation>Der Sicherungsplan wurde geändert. Starten Sie stattdessen eine neue Sicherung aus dem Plan.</translation>
    </message>
    <message>
        <source>The backup stopped because a file access did not respond. Check the source drive and backup destination before retrying.</source>
        <translation>Die Sicherung wurde angehalten, weil ein Dateizugriff nicht antwortete. Prüfen Sie Quelllaufwerk und Sicherungsziel, bevor Sie es erneut versuchen.</translation>
    </message>
    <message>
        <source>This backup contains no catalogue copy.</source>
        <translation>Diese Sicherung enthält keine Katalogkopie.</translation>
    </message>
    <message>
        <source>Writing a verified backup…</source>
        <translation>Geprüfte Sicherung wird geschrieben…</translation>
    </message>
    <message>
        <source>{copied}; {reused}. Import the recovery folder to catalogue them.</source>
        <translation>{copied}; {reused}. Importieren Sie den Wiederherstellungsordner, um sie zu katalogisieren.</translation>
    </message>
    <message numerus="yes">
        <source>%n files recovered and verified</source>
        <translation>
            <numerusform>%n Datei wiederhergestellt und geprüft</numerusform>
            <numerusform>%n Dateien wiederhergestellt und geprüft</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n existing files verified</source>
        <translation>
            <numerusform>%n vorhandene Datei geprüft</numerusform>
            <numerusform>%n vorhandene Dateien geprüft</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files still need a backup</source>
        <translation>
            <numerusform>%n Datei braucht noch eine Sicherung</numerusform>
            <numerusform>%n Dateien brauchen noch eine Sicherung</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Copy evidence checked at {when}: %n files on another volume. File sizes and timestamps matched stored verification records; this is not a new integrity check. Same-volume copies are shown separately.</source>
        <translation>
            <numerusform>Kopienachweise geprüft am {when}: %n Datei auf einem anderen Laufwerk. Dateigrößen und Zeitstempel stimmten mit gespeicherten Prüfprotokollen überein; das ist keine neue Integritätsprüfung. Kopien auf demselben Laufwerk werden getrennt ausgewiesen.</numerusform>
            <numerusform>Kopienachweise geprüft am {when}: %n Dateien auf einem anderen Laufwerk. Dateigrößen und Zeitstempel stimmten mit gespeicherten Prüfprotokollen überein; das ist keine neue Integritätsprüfung. Kopien auf demselben Laufwerk werden getrennt ausgewiesen.</numerusform>
        </translation>
    </message>
</context>
</TS>
