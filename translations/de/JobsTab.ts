<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>JobsTab</name>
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
        <source>The Windows background task could not be updated. The previous schedule was restored.</source>
        <translation>Die Windows-Hintergrundaufgabe konnte nicht aktualisiert werden. Der vorherige Zeitplan wurde wiederhergestellt.</translation>
    </message>
    <message>
        <source>Execution: Windows background task</source>
        <translation>Ausführung: Windows-Hintergrundaufgabe</translation>
    </message>
    <message>
        <source>The background task could not be updated. The previous schedule was restored.</source>
        <translation>Die Hintergrundaufgabe konnte nicht aktualisiert werden. Der vorherige Zeitplan wurde wiederhergestellt.</translation>
    </message>
    <message>
        <source>Execution: background task</source>
        <translation>Ausführung: Hintergrundaufgabe</translation>
    </message>
    <message>
        <source>Reads your files to work out what is new. Nothing is written yet: you review the list first. Then each new file is copied, read back and checked by checksum. Your originals are never changed.</source>
        <translation>Liest Ihre Dateien, um Neues zu ermitteln. Noch wird nichts geschrieben: Sie prüfen zuerst die Liste. Danach wird jede neue Datei kopiert, zurückgelesen und per Prüfsumme kontrolliert. Ihre Originale bleiben unverändert.</translation>
    </message>
    <message>
        <source>Shows the drive this job is tied to next to the drive connected now. The binding only changes after you confirm.</source>
        <translation>Zeigt das Laufwerk, an das dieser Auftrag gebunden ist, neben dem jetzt angeschlossenen Laufwerk. Die Bindung ändert sich erst nach Ihrer Bestätigung.</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Different drive connected</source>
        <translation>Anderes Laufwerk angeschlossen</translation>
    </message>
    <message>
        <source>Needs attention</source>
        <translation>Braucht Aufmerksamkeit</translation>
    </message>
    <message>
        <source>No backup yet</source>
        <translation>Noch keine Sicherung</translation>
    </message>
    <message>
        <source>Backup overdue</source>
        <translation>Sicherung überfällig</translation>
    </message>
    <message>
        <source>Check overdue</source>
        <translation>Prüfung überfällig</translation>
    </message>
    <message>
        <source>Destination not connected at last check</source>
        <translation>Ziel bei der letzten Prüfung nicht verbunden</translation>
    </message>
    <message>
        <source>Destination status unknown</source>
        <translation>Zielstatus unbekannt</translation>
    </message>
    <message>
        <source>Up to date</source>
        <translation>Aktuell</translation>
    </message>
    <message>
        <source>Destination available at last check</source>
        <translation>Ziel bei der letzten Prüfung verfügbar</translation>
    </message>
    <message>
        <source>A different drive is connected at this destination. Nothing is written until you confirm it or connect the right drive.</source>
        <translation>An diesem Ziel ist ein anderes Laufwerk angeschlossen. Es wird nichts geschrieben, bis Sie es bestätigen oder das richtige Laufwerk anschließen.</translation>
    </message>
    <message>
        <source>Destination connected at last check · {free} free of {total}</source>
        <translation>Ziel bei der letzten Prüfung verbunden · {free} frei von {total}</translation>
    </message>
    <message>
        <source>Windows notification could not be submitted. Check Windows notification settings and the installed CORVANE shortcut.</source>
        <translation>Die Windows-Benachrichtigung konnte nicht übermittelt werden. Prüfen Sie die Windows-Benachrichtigungseinstellungen und die installierte CORVANE-Verknüpfung.</translation>
    </message>
    <message>
        <source>Destination drive recognised since {date}</source>
        <translation>Ziellaufwerk erkannt seit {date}</translation>
    </message>
    <message>
        <source>Bound destination: {identity}</source>
        <translation>Gebundenes Ziel: {identity}</translation>
    </message>
    <message>
        <source>The destination drive is recorded on the first backup, so a different drive is never used by mistake.</source>
        <translation>Das Ziellaufwerk wird bei der ersten Sicherung festgehalten, damit nie versehentlich ein anderes Laufwerk verwendet wird.</translation>
    </message>
    <message>
        <source>Includes the CORVANE catalogue and operation logs</source>
        <translation>Enthält den CORVANE-Katalog und die Vorgangsprotokolle</translation>
    </message>
    <message>
        <source>Without the CORVANE catalogue</source>
        <translation>Ohne den CORVANE-Katalog</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>Unbegrenzt</translation>
    </message>
    <message>
        <source>Speed limit: {speed}</source>
        <translation>Geschwindigkeitsgrenze: {speed}</translation>
    </message>
    <message>
        <source>Retention: {last} newest · {weeks} weekly · {months} monthly</source>
        <translation>Aufbewahrung: {last} neueste · {weeks} wöchentlich · {months} monatlich</translation>
    </message>
    <message>
        <source>Retention rules: disabled</source>
        <translation>Aufbewahrungsregeln: ausgeschaltet</translation>
    </message>
    <message>
        <source>Execution: while CORVANE is open</source>
        <translation>Ausführung: solange CORVANE geöffnet ist</translation>
    </message>
    <message>
        <source>Windows notifications: problems only</source>
        <translation>Windows-Benachrichtigungen: nur Probleme</translation>
    </message>
    <message>
        <source>Windows notifications: all results</source>
        <translation>Windows-Benachrichtigungen: alle Ergebnisse</translation>
    </message>
    <message>
        <source>Next integrity check: {date}</source>
        <translation>Nächste Integritätsprüfung: {date}</translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>Bestanden</translation>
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
        <source>Recovery test queued after a successful backup</source>
        <translation>Wiederherstellungstest nach einer erfolgreichen Sicherung vorgemerkt</translation>
    </message>
    <message>
        <source>Next recovery test: {date}</source>
        <translation>Nächster Wiederherstellungstest: {date}</translation>
    </message>
    <message>
        <source>Set up your first backup</source>
        <translation>Richten Sie Ihre erste Sicherung ein</translation>
    </message>
    <message>
        <source>Choose what to back up and a destination, for example an external drive. CORVANE lists every file before it copies anything and never changes your originals.</source>
        <translation>Wählen Sie, was gesichert wird, und ein Ziel, zum Beispiel ein externes Laufwerk. CORVANE listet jede Datei auf, bevor etwas kopiert wird, und ändert Ihre Originale nie.</translation>
    </message>
    <message>
        <source>Create backup job</source>
        <translation>Sicherungsauftrag anlegen</translation>
    </message>
    <message>
        <source>Deleted backup jobs ({count})</source>
        <translation>Gelöschte Sicherungsaufträge ({count})</translation>
    </message>
    <message>
        <source>Restore job</source>
        <translation>Auftrag wiederherstellen</translation>
    </message>
    <message>
        <source>Puts this job back into the list with its saved settings and history.</source>
        <translation>Stellt diesen Auftrag mit seinen gespeicherten Einstellungen und seinem Verlauf wieder in die Liste.</translation>
    </message>
    <message>
        <source>All raw data</source>
        <translation>Alle Rohdaten</translation>
    </message>
    <message>
        <source>LAST SUCCESSFUL BACKUP</source>
        <translation>LETZTE ERFOLGREICHE SICHERUNG</translation>
    </message>
    <message>
        <source>Not yet</source>
        <translation>Noch nicht</translation>
    </message>
    <message>
        <source>NEXT BACKUP</source>
        <translation>NÄCHSTE SICHERUNG</translation>
    </message>
    <message>
        <source>No schedule</source>
        <translation>Kein Zeitplan</translation>
    </message>
    <message>
        <source>LAST INTEGRITY CHECK</source>
        <translation>LETZTE INTEGRITÄTSPRÜFUNG</translation>
    </message>
    <message>
        <source>Stop scheduled run</source>
        <translation>Geplanten Lauf anhalten</translation>
    </message>
    <message>
        <source>Asks the running automatic operation to stop safely after the file in progress.</source>
        <translation>Bittet den laufenden automatischen Vorgang, nach der aktuellen Datei sicher anzuhalten.</translation>
    </message>
    <message>
        <source>Start backup…</source>
        <translation>Sicherung starten…</translation>
    </message>
    <message>
        <source>Schedule…</source>
        <translation>Zeitplan…</translation>
    </message>
    <message>
        <source>Sets automatic backups, integrity checks and recovery tests, and whether they may run while CORVANE is closed.</source>
        <translation>Legt automatische Sicherungen, Integritätsprüfungen und Wiederherstellungstests fest und ob sie laufen dürfen, während CORVANE geschlossen ist.</translation>
    </message>
    <message>
        <source>Edit job…</source>
        <translation>Auftrag bearbeiten…</translation>
    </message>
    <message>
        <source>Changes the job&apos;s name, scope, destination and speed limit. Existing backup files are not touched.</source>
        <translation>Ändert Namen, Umfang, Ziel und Geschwindigkeitsgrenze des Auftrags. Vorhandene Sicherungsdateien bleiben unberührt.</translation>
    </message>
    <message>
        <source>Retention rules…</source>
        <translation>Aufbewahrungsregeln…</translation>
    </message>
    <message>
        <source>Sets how many versions are kept. Saving rules deletes nothing: a cleanup always needs its own review and moves versions to the recoverable trash.</source>
        <translation>Legt fest, wie viele Versionen behalten werden. Das Speichern der Regeln löscht nichts: Eine Bereinigung braucht immer eine eigene Prüfung und verschiebt Versionen in den wiederherstellbaren Papierkorb.</translation>
    </message>
    <message>
        <source>Confirm destination drive…</source>
        <translation>Ziellaufwerk bestätigen…</translation>
    </message>
    <message>
        <source>Recovery test report…</source>
        <translation>Bericht zum Wiederherstellungstest…</translation>
    </message>
    <message>
        <source>Shows the files, timings and any error of the last recovery test from local records. No drive is accessed.</source>
        <translation>Zeigt Dateien, Zeiten und etwaige Fehler des letzten Wiederherstellungstests aus lokalen Aufzeichnungen. Auf kein Laufwerk wird zugegriffen.</translation>
    </message>
    <message>
        <source>Delete job…</source>
        <translation>Auftrag löschen…</translation>
    </message>
    <message>
        <source>Removes only this job&apos;s settings from the list. Backup files and history stay, and the job can be restored.</source>
        <translation>Entfernt nur die Einstellungen dieses Auftrags aus der Liste. Sicherungsdateien und Verlauf bleiben, und der Auftrag kann wiederhergestellt werden.</translation>
    </message>
    <message>
        <source>Settings and details</source>
        <translation>Einstellungen und Details</translation>
    </message>
    <message>
        <source>Show report…</source>
        <translation>Bericht anzeigen…</translation>
    </message>
    <message>
        <source>Shows what the last run did, why it ended and what to check. Uses local records only; no drive is accessed.</source>
        <translation>Zeigt, was der letzte Lauf getan hat, warum er endete und was zu prüfen ist. Nutzt nur lokale Aufzeichnungen; auf kein Laufwerk wird zugegriffen.</translation>
    </message>
    <message>
        <source>Show problem details…</source>
        <translation>Problemdetails anzeigen…</translation>
    </message>
    <message>
        <source>Shows the technical error text of the last automatic operation.</source>
        <translation>Zeigt den technischen Fehlertext des letzten automatischen Vorgangs.</translation>
    </message>
    <message>
        <source>The backup operation needs attention. Technical details:</source>
        <translation>Der Sicherungsvorgang braucht Aufmerksamkeit. Technische Details:</translation>
    </message>
    <message>
        <source>Notification details…</source>
        <translation>Benachrichtigungsdetails…</translation>
    </message>
    <message>
        <source>Shows why Windows did not accept the last notification. The backup result itself is not affected.</source>
        <translation>Zeigt, warum Windows die letzte Benachrichtigung nicht angenommen hat. Das Sicherungsergebnis selbst ist nicht betroffen.</translation>
    </message>
    <message>
        <source>Windows notification delivery problem:</source>
        <translation>Problem bei der Zustellung der Windows-Benachrichtigung:</translation>
    </message>
    <message>
        <source>Saving backup schedule…</source>
        <translation>Sicherungszeitplan wird gespeichert…</translation>
    </message>
    <message>
        <source>The job changed. Refresh and review its deletion again.</source>
        <translation>Der Auftrag hat sich geändert. Aktualisieren Sie und prüfen Sie das Löschen erneut.</translation>
    </message>
    <message>
        <source>Updating backup jobs…</source>
        <translation>Sicherungsaufträge werden aktualisiert…</translation>
    </message>
    <message numerus="yes">
        <source>%n selected projects</source>
        <translation>
            <numerusform>%n ausgewähltes Projekt</numerusform>
            <numerusform>%n ausgewählte Projekte</numerusform>
        </translation>
    </message>
    <message>
        <source>Backup needed</source>
        <translation>Sicherung nötig</translation>
    </message>
    <message numerus="yes">
        <source>%n files of this job have no backup copy yet.</source>
        <translation>
            <numerusform>%n Datei dieses Auftrags hat noch keine Sicherungskopie.</numerusform>
            <numerusform>%n Dateien dieses Auftrags haben noch keine Sicherungskopie.</numerusform>
        </translation>
    </message>
    <message>
        <source>Destination connected at last check · free space unknown</source>
        <translation>Ziel bei der letzten Prüfung verbunden · freier Platz unbekannt</translation>
    </message>
    <message>
        <source>Destination not checked yet, free space unknown. Refresh checks the drives.</source>
        <translation>Ziel noch nicht geprüft, freier Platz unbekannt. „Aktualisieren“ prüft die Laufwerke.</translation>
    </message>
    <message>
        <source>Destination not connected at last check, free space unknown. Connect the drive, then choose Refresh.</source>
        <translation>Ziel bei der letzten Prüfung nicht verbunden, freier Platz unbekannt. Schließen Sie das Laufwerk an und wählen Sie dann „Aktualisieren“.</translation>
    </message>
    <message numerus="yes">
        <source>Automatic tests: rotating sample of up to %n files; test copies are retained</source>
        <translation>
            <numerusform>Automatische Tests: wechselnde Stichprobe von bis zu %n Datei; Testkopien bleiben erhalten</numerusform>
            <numerusform>Automatische Tests: wechselnde Stichprobe von bis zu %n Dateien; Testkopien bleiben erhalten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Last recovery test: {date} · {state} · {selected} of %n files</source>
        <translation>
            <numerusform>Letzter Wiederherstellungstest: {date} · {state} · {selected} von %n Datei</numerusform>
            <numerusform>Letzter Wiederherstellungstest: {date} · {state} · {selected} von %n Dateien</numerusform>
        </translation>
    </message>
</context>
</TS>
