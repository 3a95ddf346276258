<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>FileOperationText</name>
    <message>
        <source>{source} was not moved and is still where it was.</source>
        <translation>{source} wurde nicht verschoben und liegt noch an seinem Platz.</translation>
    </message>
    <message>
        <source>{source} was not moved: the run ended first. It is still where it was.</source>
        <translation>{source} wurde nicht verschoben: Der Lauf endete vorher. Die Datei liegt noch an ihrem Platz.</translation>
    </message>
    <message>
        <source>{source} was not attempted: the run stopped before it.</source>
        <translation>{source} wurde nicht versucht: Der Lauf hielt vorher an.</translation>
    </message>
    <message>
        <source>{source} had been moved to {target} when the run ended; the catalogue now points there.</source>
        <translation>{source} war nach {target} verschoben, als der Lauf endete; der Katalog zeigt jetzt dorthin.</translation>
    </message>
    <message>
        <source>Both {source} and {target} exist, and the catalogue still points to {source}. Nothing was removed. Check {target}: if it is a complete copy you do not need, remove it yourself, then check again.</source>
        <translation>Sowohl {source} als auch {target} sind vorhanden, und der Katalog zeigt noch auf {source}. Nichts wurde entfernt. Prüfen Sie {target}: Ist es eine vollständige Kopie, die Sie nicht brauchen, entfernen Sie sie selbst und prüfen Sie dann erneut.</translation>
    </message>
    <message>
        <source>Neither {source} nor {target} was found. If you moved the file yourself, scan its new folder. Otherwise check that the drive is connected, or restore the file from a backup.</source>
        <translation>Weder {source} noch {target} wurde gefunden. Haben Sie die Datei selbst verschoben, scannen Sie ihren neuen Ordner. Prüfen Sie sonst, ob das Laufwerk angeschlossen ist, oder stellen Sie die Datei aus einer Sicherung wieder her.</translation>
    </message>
    <message>
        <source>{source} is gone and a file sits at {target}, but CORVANE cannot prove it is the file that was moved, so nothing was changed. Check which file it is. If it is the file that belongs at {source}, put it back there by hand and check again; the entry then closes. Scanning the folder does not settle it.</source>
        <translation>{source} ist fort und unter {target} liegt eine Datei, aber CORVANE kann nicht belegen, dass es die verschobene Datei ist; daher wurde nichts geändert. Prüfen Sie, welche Datei es ist. Gehört sie nach {source}, legen Sie sie von Hand dorthin zurück und prüfen Sie erneut; der Eintrag schließt sich dann. Ein Scan des Ordners klärt das nicht.</translation>
    </message>
    <message>
        <source>A different file now sits at {source}, and nothing was moved to {target}. Nothing was changed. Check which file is the right one.</source>
        <translation>Unter {source} liegt jetzt eine andere Datei, und nach {target} wurde nichts verschoben. Nichts wurde geändert. Prüfen Sie, welche Datei die richtige ist.</translation>
    </message>
    <message>
        <source>{source} or {target} cannot be read right now - a drive may be disconnected or another program is using the file. Connect it or close that program, then check again.</source>
        <translation>{source} oder {target} ist gerade nicht lesbar – vielleicht ist ein Laufwerk getrennt oder ein anderes Programm benutzt die Datei. Schließen Sie es an oder beenden Sie das Programm und prüfen Sie dann erneut.</translation>
    </message>
    <message>
        <source>A folder or a link sits where a file was expected ({source} or {target}). Nothing was changed. Check these places by hand.</source>
        <translation>Wo eine Datei erwartet wurde, liegt ein Ordner oder eine Verknüpfung ({source} oder {target}). Nichts wurde geändert. Prüfen Sie diese Stellen von Hand.</translation>
    </message>
    <message>
        <source>The catalogue already holds another entry for {target}, probably from a scan after the interruption. Nothing was changed. Scan the folder, then check again.</source>
        <translation>Der Katalog hat schon einen anderen Eintrag für {target}, vermutlich aus einem Scan nach der Unterbrechung. Nichts wurde geändert. Scannen Sie den Ordner und prüfen Sie dann erneut.</translation>
    </message>
    <message>
        <source>The catalogue holds this frame at a place that is neither {source} nor {target}. It was left alone.</source>
        <translation>Der Katalog führt diese Aufnahme an einem Ort, der weder {source} noch {target} ist. Sie wurde nicht angetastet.</translation>
    </message>
    <message>
        <source>The file is at {target}, but the catalogue could not be written. CORVANE brings it in line the next time it can; check again later.</source>
        <translation>Die Datei liegt unter {target}, aber der Katalog konnte nicht geschrieben werden. CORVANE gleicht ihn beim nächsten Mal an, wenn es möglich ist; prüfen Sie später erneut.</translation>
    </message>
    <message>
        <source>The run ended while {source} was being moved. Use 'Check unfinished runs' to find out where the file is.</source>
        <translation>Der Lauf endete, während {source} verschoben wurde. Mit „Unfertige Läufe prüfen“ finden Sie heraus, wo die Datei liegt.</translation>
    </message>
    <message>
        <source>{source} could not be moved to {target}.</source>
        <translation>{source} konnte nicht nach {target} verschoben werden.</translation>
    </message>
    <message>
        <source>Another file operation, or the check of an interrupted one, is already running. Wait for it to finish, then try again.</source>
        <translation>Ein anderer Dateivorgang oder die Prüfung eines unterbrochenen läuft bereits. Warten Sie, bis er fertig ist, und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>Companion file: {text}</source>
        <translation>Begleitdatei: {text}</translation>
    </message>
    <message>
        <source>{count} could not be moved; that file names each one and why.</source>
        <translation>{count} konnten nicht verschoben werden; diese Datei nennt jede einzelne und den Grund.</translation>
    </message>
    <message>
        <source>The run stopped early: {reason}</source>
        <translation>Der Lauf hielt vorzeitig an: {reason}</translation>
    </message>
    <message>
        <source>… and {count} more. They are listed in the run records.</source>
        <translation>… und {count} weitere. Sie stehen in den Laufprotokollen.</translation>
    </message>
    <message>
        <source>Another file operation is running; interrupted runs are checked afterwards.</source>
        <translation>Ein anderer Dateivorgang läuft; unterbrochene Läufe werden danach geprüft.</translation>
    </message>
    <message>
        <source>Checking earlier runs stopped: {reason}</source>
        <translation>Die Prüfung früherer Läufe hielt an: {reason}</translation>
    </message>
    <message>
        <source>The drive is read-only.</source>
        <translation>Das Laufwerk ist schreibgeschützt.</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>Der Datenträger ist voll.</translation>
    </message>
    <message>
        <source>The system did not allow CORVANE to write there (permission denied).</source>
        <translation>Das System hat CORVANE das Schreiben dort nicht erlaubt (Zugriff verweigert).</translation>
    </message>
    <message>
        <source>The file or a folder on its way was not found.</source>
        <translation>Die Datei oder ein Ordner auf dem Weg dorthin wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Something already sits at the target.</source>
        <translation>Am Ziel liegt bereits etwas.</translation>
    </message>
    <message numerus="yes">
        <source>%n files moved. Recorded in {name}.</source>
        <translation>
            <numerusform>%n Datei verschoben. Festgehalten in {name}.</numerusform>
            <numerusform>%n Dateien verschoben. Festgehalten in {name}.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames moved, but not every companion file with them; {name} names each one.</source>
        <translation>
            <numerusform>%n Aufnahme verschoben, aber nicht jede Begleitdatei mit ihr; {name} nennt jede einzelne.</numerusform>
            <numerusform>%n Aufnahmen verschoben, aber nicht jede Begleitdatei mit ihnen; {name} nennt jede einzelne.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The run was interrupted before it finished its plan: %n files were not moved and are still where they were. Plan the task again to continue.</source>
        <translation>
            <numerusform>Der Lauf wurde unterbrochen, bevor er seinen Plan abschloss: %n Datei wurde nicht verschoben und liegt noch an ihrem Platz. Planen Sie die Aufgabe erneut, um fortzufahren.</numerusform>
            <numerusform>Der Lauf wurde unterbrochen, bevor er seinen Plan abschloss: %n Dateien wurden nicht verschoben und liegen noch an ihrem Platz. Planen Sie die Aufgabe erneut, um fortzufahren.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files still need a decision: 'Check unfinished runs' shows where they are and what to do.</source>
        <translation>
            <numerusform>Über %n Datei muss noch entschieden werden: „Unfertige Läufe prüfen“ zeigt, wo sie liegt und was zu tun ist.</numerusform>
            <numerusform>Über %n Dateien muss noch entschieden werden: „Unfertige Läufe prüfen“ zeigt, wo sie liegen und was zu tun ist.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The catalogue could not be updated for %n moved files; CORVANE brings it in line when it can (at start and before the next run).</source>
        <translation>
            <numerusform>Der Katalog konnte für %n verschobene Datei nicht aktualisiert werden; CORVANE gleicht ihn an, sobald es geht (beim Start und vor dem nächsten Lauf).</numerusform>
            <numerusform>Der Katalog konnte für %n verschobene Dateien nicht aktualisiert werden; CORVANE gleicht ihn an, sobald es geht (beim Start und vor dem nächsten Lauf).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted run had already moved were found and recorded; the catalogue now points to them.</source>
        <translation>
            <numerusform>%n Datei, die ein unterbrochener Lauf schon verschoben hatte, wurde gefunden und festgehalten; der Katalog zeigt jetzt auf sie.</numerusform>
            <numerusform>%n Dateien, die ein unterbrochener Lauf schon verschoben hatte, wurden gefunden und festgehalten; der Katalog zeigt jetzt auf sie.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted run had not yet moved were confirmed in place.</source>
        <translation>
            <numerusform>%n Datei, die ein unterbrochener Lauf noch nicht verschoben hatte, liegt bestätigt an ihrem Platz.</numerusform>
            <numerusform>%n Dateien, die ein unterbrochener Lauf noch nicht verschoben hatte, liegen bestätigt an ihrem Platz.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted run had planned were never moved; they are still where they were.</source>
        <translation>
            <numerusform>%n Datei, die ein unterbrochener Lauf geplant hatte, wurde nie verschoben; sie liegt noch an ihrem Platz.</numerusform>
            <numerusform>%n Dateien, die ein unterbrochener Lauf geplant hatte, wurden nie verschoben; sie liegen noch an ihrem Platz.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted stacking output had already written were found and recorded with that output.</source>
        <translation>
            <numerusform>%n Datei, die eine unterbrochene Stacking-Ausgabe bereits geschrieben hatte, wurde gefunden und bei dieser Ausgabe verzeichnet.</numerusform>
            <numerusform>%n Dateien, die eine unterbrochene Stacking-Ausgabe bereits geschrieben hatte, wurden gefunden und bei dieser Ausgabe verzeichnet.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted stacking output had written could not be recorded and were removed again.</source>
        <translation>
            <numerusform>%n Datei, die eine unterbrochene Stacking-Ausgabe geschrieben hatte, konnte nicht verzeichnet werden und wurde wieder entfernt.</numerusform>
            <numerusform>%n Dateien, die eine unterbrochene Stacking-Ausgabe geschrieben hatte, konnten nicht verzeichnet werden und wurden wieder entfernt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files of an interrupted stacking output were not written; check the output again to write them.</source>
        <translation>
            <numerusform>%n Datei einer unterbrochenen Stacking-Ausgabe wurde nicht geschrieben; prüfen Sie die Ausgabe erneut, um sie zu schreiben.</numerusform>
            <numerusform>%n Dateien einer unterbrochenen Stacking-Ausgabe wurden nicht geschrieben; prüfen Sie die Ausgabe erneut, um sie zu schreiben.</numerusform>
        </translation>
    </message>
</context>
</TS>
