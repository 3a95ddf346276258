<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ScheduleDialog</name>
    <message>
        <source>Also when CORVANE is closed (Windows)</source>
        <translation>Auch wenn CORVANE geschlossen ist (Windows)</translation>
    </message>
    <message>
        <source>Windows starts the saved operations while this user is signed in, even with CORVANE closed. Missed calendar runs are caught up once; the computer must be awake.</source>
        <translation>Windows startet die gespeicherten Vorgänge, solange dieser Benutzer angemeldet ist, auch bei geschlossenem CORVANE. Verpasste Termine werden einmal nachgeholt; der Computer muss wach sein.</translation>
    </message>
    <message>
        <source>After-backup tests also cover manually started backups. They start on the next dispatcher tick, using the same execution mode as this job. A closed-app test requires Windows background execution.</source>
        <translation>Tests nach Sicherungen gelten auch für manuell gestartete Sicherungen. Sie starten beim nächsten Takt des Planers in derselben Ausführungsart wie dieser Auftrag. Ein Test bei geschlossener Anwendung erfordert die Windows-Hintergrundausführung.</translation>
    </message>
    <message>
        <source>Also when CORVANE is closed (launchd)</source>
        <translation>Auch wenn CORVANE geschlossen ist (launchd)</translation>
    </message>
    <message>
        <source>launchd starts the saved operations while this user is logged in, even with CORVANE closed. Missed calendar runs are caught up once; the computer must be awake.</source>
        <translation>launchd startet die gespeicherten Vorgänge, solange dieser Benutzer angemeldet ist, auch bei geschlossenem CORVANE. Verpasste Termine werden einmal nachgeholt; der Computer muss wach sein.</translation>
    </message>
    <message>
        <source>After-backup tests also cover manually started backups. They start on the next dispatcher tick, using the same execution mode as this job. A closed-app test requires background execution.</source>
        <translation>Tests nach Sicherungen gelten auch für manuell gestartete Sicherungen. Sie starten beim nächsten Takt des Planers in derselben Ausführungsart wie dieser Auftrag. Ein Test bei geschlossener Anwendung erfordert die Hintergrundausführung.</translation>
    </message>
    <message>
        <source>Also when CORVANE is closed (systemd timer)</source>
        <translation>Auch wenn CORVANE geschlossen ist (systemd-Timer)</translation>
    </message>
    <message>
        <source>A systemd user timer starts the saved operations while this user is logged in, even with CORVANE closed. Missed calendar runs are caught up once; the computer must be awake.</source>
        <translation>Ein systemd-Benutzertimer startet die gespeicherten Vorgänge, solange dieser Benutzer angemeldet ist, auch bei geschlossenem CORVANE. Verpasste Termine werden einmal nachgeholt; der Computer muss wach sein.</translation>
    </message>
    <message>
        <source>Windows: problems only</source>
        <translation>Windows: nur Probleme</translation>
    </message>
    <message>
        <source>Windows: all results</source>
        <translation>Windows: alle Ergebnisse</translation>
    </message>
    <message>
        <source>Problems only</source>
        <translation>Nur Probleme</translation>
    </message>
    <message>
        <source>All results</source>
        <translation>Alle Ergebnisse</translation>
    </message>
    <message>
        <source>Backup schedule</source>
        <translation>Sicherungszeitplan</translation>
    </message>
    <message>
        <source>Protect your archive automatically</source>
        <translation>Schützen Sie Ihr Archiv automatisch</translation>
    </message>
    <message>
        <source>All catalogued raw data</source>
        <translation>Alle katalogisierten Rohdaten</translation>
    </message>
    <message>
        <source>Schedule and alerts</source>
        <translation>Zeitplan und Warnungen</translation>
    </message>
    <message>
        <source>Recovery tests</source>
        <translation>Wiederherstellungstests</translation>
    </message>
    <message>
        <source>Saving authorizes automatic operations for this job's saved selection and destination. Each run records its file preview and results. Originals and previous versions are retained.</source>
        <translation>Das Speichern erlaubt automatische Vorgänge für die gespeicherte Auswahl und das Ziel dieses Auftrags. Jeder Lauf hält seine Dateivorschau und seine Ergebnisse fest. Originale und frühere Versionen bleiben erhalten.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save schedule</source>
        <translation>Zeitplan speichern</translation>
    </message>
    <message>
        <source>Run backups automatically</source>
        <translation>Sicherungen automatisch ausführen</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Häufigkeit</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>Weekday</source>
        <translation>Wochentag</translation>
    </message>
    <message>
        <source>Time of day</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Wann</translation>
    </message>
    <message>
        <source>Check all backup checksums regularly</source>
        <translation>Alle Sicherungsprüfsummen regelmäßig prüfen</translation>
    </message>
    <message>
        <source> days</source>
        <translation> Tage</translation>
    </message>
    <message>
        <source>Days between integrity checks</source>
        <translation>Tage zwischen Integritätsprüfungen</translation>
    </message>
    <message>
        <source>Integrity</source>
        <translation>Integrität</translation>
    </message>
    <message>
        <source>Startup check</source>
        <translation>Startprüfung</translation>
    </message>
    <message>
        <source>According to schedule</source>
        <translation>Nach Zeitplan</translation>
    </message>
    <message>
        <source>On every CORVANE start</source>
        <translation>Bei jedem Start von CORVANE</translation>
    </message>
    <message>
        <source>Checks the latest complete version once per launch. This does not enable automatic backup creation.</source>
        <translation>Prüft die neueste vollständige Version einmal pro Start. Automatische Sicherungen werden dadurch nicht eingeschaltet.</translation>
    </message>
    <message>
        <source>Only while CORVANE is open</source>
        <translation>Nur während CORVANE geöffnet ist</translation>
    </message>
    <message>
        <source>Execution</source>
        <translation>Ausführung</translation>
    </message>
    <message>
        <source> days without a successful backup</source>
        <translation> Tagen ohne erfolgreiche Sicherung</translation>
    </message>
    <message>
        <source>Warn after</source>
        <translation>Warnen nach</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Windows alerts require an installed CORVANE shortcut. Windows notification settings and Focus assist may suppress them. Delivery problems appear on the job card.</source>
        <translation>Windows-Hinweise erfordern eine installierte CORVANE-Verknüpfung. Die Benachrichtigungseinstellungen von Windows und der Fokus-Assistent können sie unterdrücken. Zustellprobleme erscheinen auf der Auftragskarte.</translation>
    </message>
    <message>
        <source>Prove that a backup can be recovered</source>
        <translation>Beweisen Sie, dass sich eine Sicherung wiederherstellen lässt</translation>
    </message>
    <message>
        <source>Each test restores a rotating sample to a new folder, rereads SHA256 checksums, opens FITS data and optionally checks the catalogue. A sample proves only the files tested, not the whole archive.</source>
        <translation>Jeder Test stellt eine wechselnde Stichprobe in einen neuen Ordner wieder her, liest die SHA256-Prüfsummen erneut, öffnet FITS-Daten und prüft auf Wunsch den Katalog. Eine Stichprobe beweist nur die getesteten Dateien, nicht das ganze Archiv.</translation>
    </message>
    <message>
        <source>Test copies are retained and require additional storage.</source>
        <translation>Testkopien bleiben erhalten und belegen zusätzlichen Speicher.</translation>
    </message>
    <message>
        <source>Automatic tests</source>
        <translation>Automatische Tests</translation>
    </message>
    <message>
        <source>After successful backups</source>
        <translation>Nach erfolgreichen Sicherungen</translation>
    </message>
    <message>
        <source>At regular intervals</source>
        <translation>In regelmäßigen Abständen</translation>
    </message>
    <message>
        <source>After backups and at intervals</source>
        <translation>Nach Sicherungen und in Abständen</translation>
    </message>
    <message>
        <source>Test interval</source>
        <translation>Testabstand</translation>
    </message>
    <message>
        <source> files per test</source>
        <translation> Dateien pro Test</translation>
    </message>
    <message>
        <source>Rotating sample</source>
        <translation>Wechselnde Stichprobe</translation>
    </message>
    <message>
        <source>Also restore and validate the saved catalogue</source>
        <translation>Auch den gesicherten Katalog wiederherstellen und prüfen</translation>
    </message>
    <message>
        <source>Catalogue</source>
        <translation>Katalog</translation>
    </message>
    <message>
        <source>Test copies</source>
        <translation>Testkopien</translation>
    </message>
    <message>
        <source>Choose folder…</source>
        <translation>Ordner auswählen…</translation>
    </message>
    <message>
        <source>Blank uses the folder shown above. Choose a folder outside the backup destination. Every test retains its copies and consumes additional space; CORVANE checks free space before copying. Reports and folders are available under Recoveries and tests.</source>
        <translation>Leer verwendet den oben angezeigten Ordner. Wählen Sie einen Ordner außerhalb des Sicherungsziels. Jeder Test behält seine Kopien und belegt zusätzlichen Platz; CORVANE prüft vor dem Kopieren den freien Speicher. Berichte und Ordner finden Sie unter „Wiederherstellungen und Tests“.</translation>
    </message>
    <message>
        <source>Enter an absolute folder path for test copies.</source>
        <translation>Geben Sie einen absoluten Ordnerpfad für Testkopien ein.</translation>
    </message>
    <message>
        <source>CORVANE checks due operations while open and catches up one missed run on the next start. Times use the local time zone.</source>
        <translation>CORVANE prüft fällige Vorgänge, solange es geöffnet ist, und holt einen verpassten Lauf beim nächsten Start nach. Zeiten gelten in der lokalen Zeitzone.</translation>
    </message>
    <message>
        <source>Recovery test folder</source>
        <translation>Ordner für Wiederherstellungstests</translation>
    </message>
    <message numerus="yes">
        <source>%n selected projects and matching calibration</source>
        <translation>
            <numerusform>%n ausgewähltes Projekt und passende Kalibrierung</numerusform>
            <numerusform>%n ausgewählte Projekte und passende Kalibrierung</numerusform>
        </translation>
    </message>
    <message>
        <source>Running while CORVANE is closed is not available: the Windows Task Scheduler does not answer for this user.</source>
        <translation>Ausführen bei geschlossenem CORVANE ist nicht verfügbar: Die Windows-Aufgabenplanung antwortet für diesen Benutzer nicht.</translation>
    </message>
    <message>
        <source>Running while CORVANE is closed is not available: launchd does not answer for this user.</source>
        <translation>Ausführen bei geschlossenem CORVANE ist nicht verfügbar: launchd antwortet für diesen Benutzer nicht.</translation>
    </message>
    <message>
        <source>Running while CORVANE is closed is not available: no per-user systemd manager answers here (systemctl --user), so nothing could start CORVANE&apos;s backups.</source>
        <translation>Ausführen bei geschlossenem CORVANE ist nicht verfügbar: Hier antwortet kein systemd-Benutzerdienst (systemctl --user), also könnte nichts die Sicherungen von CORVANE starten.</translation>
    </message>
</context>
</TS>
