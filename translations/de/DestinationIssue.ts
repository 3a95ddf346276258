<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>DestinationIssue</name>
    <message>
        <source>the target would leave the destination folder</source>
        <translation>das Ziel würde den Zielordner verlassen</translation>
    </message>
    <message>
        <source>the path names a drive, a share or the top of a disk</source>
        <translation>der Pfad nennt ein Laufwerk, eine Freigabe oder die oberste Ebene eines Datenträgers</translation>
    </message>
    <message>
        <source>the path contains an empty name</source>
        <translation>der Pfad enthält einen leeren Namen</translation>
    </message>
    <message>
        <source>'.' is not a usable name</source>
        <translation>„.“ ist kein verwendbarer Name</translation>
    </message>
    <message>
        <source>the name '{name}' contains a character this system does not allow ({character})</source>
        <translation>der Name „{name}“ enthält ein Zeichen, das dieses System nicht zulässt ({character})</translation>
    </message>
    <message>
        <source>the name '{name}' ends in a dot or a space, which Windows drops</source>
        <translation>der Name „{name}“ endet auf einen Punkt oder ein Leerzeichen, das Windows weglässt</translation>
    </message>
    <message>
        <source>the name '{name}' is reserved for a device on Windows</source>
        <translation>der Name „{name}“ ist unter Windows für ein Gerät reserviert</translation>
    </message>
    <message>
        <source>the name '{name}' is {length} characters long; this volume allows {limit}</source>
        <translation>der Name „{name}“ ist {length} Zeichen lang; dieser Datenträger erlaubt {limit}</translation>
    </message>
    <message>
        <source>the path would be {length} characters long; this system allows {limit}</source>
        <translation>der Pfad wäre {length} Zeichen lang; dieses System erlaubt {limit}</translation>
    </message>
    <message>
        <source>the folder '{name}' on the way is a link or a junction</source>
        <translation>der Ordner „{name}“ auf dem Weg ist eine Verknüpfung oder ein Verzeichnisverweis</translation>
    </message>
    <message>
        <source>a link or a junction already sits at the target</source>
        <translation>am Ziel liegt bereits eine Verknüpfung oder ein Verzeichnisverweis</translation>
    </message>
    <message>
        <source>'{name}' on the way is a file, not a folder</source>
        <translation>„{name}“ auf dem Weg ist eine Datei, kein Ordner</translation>
    </message>
    <message>
        <source>the folder '{name}' on the way is on another volume</source>
        <translation>der Ordner „{name}“ auf dem Weg liegt auf einem anderen Datenträger</translation>
    </message>
    <message>
        <source>a folder or another non-file already sits at the target</source>
        <translation>am Ziel liegt bereits ein Ordner oder etwas anderes als eine Datei</translation>
    </message>
    <message>
        <source>a companion file of this frame cannot be placed next to it ({name})</source>
        <translation>eine Begleitdatei dieser Aufnahme kann nicht neben sie gelegt werden ({name})</translation>
    </message>
    <message>
        <source>its companion file '{name}' already has something at the destination</source>
        <translation>für ihre Begleitdatei „{name}“ liegt am Ziel bereits etwas</translation>
    </message>
    <message>
        <source>the destination folder {path} cannot be reached</source>
        <translation>der Zielordner {path} ist nicht erreichbar</translation>
    </message>
    <message>
        <source>{path} is not a folder</source>
        <translation>{path} ist kein Ordner</translation>
    </message>
    <message>
        <source>the destination folder {path} is no longer the one that was checked</source>
        <translation>der Zielordner {path} ist nicht mehr der, der geprüft wurde</translation>
    </message>
    <message>
        <source>{needed} are needed and only {free} are free at the destination now</source>
        <translation>{needed} werden benötigt, am Ziel sind derzeit nur {free} frei</translation>
    </message>
    <message>
        <source>the way back to {path} no longer leads where the run found the file</source>
        <translation>der Weg zurück nach {path} führt nicht mehr dorthin, wo der Lauf die Datei gefunden hat</translation>
    </message>
    <message>
        <source>the way back to {path} passes a link or a junction, and this run recorded no route that would confirm it</source>
        <translation>der Weg zurück nach {path} führt über eine Verknüpfung oder einen Verzeichnisverweis, und dieser Lauf hat keinen Weg aufgezeichnet, der ihn bestätigen würde</translation>
    </message>
    <message>
        <source>the file at {path} is no longer the one the run left there; nothing was moved, and the file the run left may sit under another name in the same folder</source>
        <translation>die Datei unter {path} ist nicht mehr die, die der Lauf dort hinterlassen hat; nichts wurde verschoben, und die hinterlassene Datei liegt womöglich unter einem anderen Namen im selben Ordner</translation>
    </message>
    <message>
        <source>the run kept no proof of which file it left at {path}, so it is not put back automatically; the file is still there - move it to {original} by hand</source>
        <translation>der Lauf hat keinen Nachweis behalten, welche Datei er unter {path} hinterlassen hat, daher wird sie nicht automatisch zurückgelegt; die Datei ist noch dort – verschieben Sie sie von Hand nach {original}</translation>
    </message>
    <message>
        <source>the folder {path} no longer leads where the plan found the file</source>
        <translation>der Ordner {path} führt nicht mehr dorthin, wo der Plan die Datei gefunden hat</translation>
    </message>
    <message>
        <source>the rule must describe folders inside the chosen folder, not start at a drive, a share or the top of a disk</source>
        <translation>die Regel muss Ordner innerhalb des gewählten Ordners beschreiben und darf nicht bei einem Laufwerk, einer Freigabe oder der obersten Ebene eines Datenträgers beginnen</translation>
    </message>
    <message>
        <source>the rule contains '.' or '..' as a folder name</source>
        <translation>die Regel enthält „.“ oder „..“ als Ordnernamen</translation>
    </message>
    <message>
        <source>the rule contains an empty folder name (two separators in a row)</source>
        <translation>die Regel enthält einen leeren Ordnernamen (zwei Trennzeichen hintereinander)</translation>
    </message>
    <message>
        <source>the placeholder {{{name}}} carries a format or a conversion; a rule only takes plain placeholders</source>
        <translation>der Platzhalter {{{name}}} trägt ein Format oder eine Umwandlung; eine Regel nimmt nur einfache Platzhalter</translation>
    </message>
    <message>
        <source>the rule cannot be read as folders and placeholders</source>
        <translation>die Regel lässt sich nicht als Ordner und Platzhalter lesen</translation>
    </message>
    <message>
        <source>the copy to keep at {path} is missing; reconnect the volume or restore that file, then scan and review the plan again</source>
        <translation>die zu behaltende Kopie unter {path} fehlt; schließen Sie den Datenträger wieder an oder stellen Sie die Datei wieder her, scannen Sie dann und prüfen Sie den Plan erneut</translation>
    </message>
    <message>
        <source>the copy to keep at {path} no longer matches the saved full hash; scan the files and review the plan again</source>
        <translation>die zu behaltende Kopie unter {path} passt nicht mehr zur gespeicherten vollständigen Prüfsumme; scannen Sie die Dateien und prüfen Sie den Plan erneut</translation>
    </message>
    <message>
        <source>the copy to keep at {path} could not be read or held; close other programs or reconnect the volume and review the plan again</source>
        <translation>die zu behaltende Kopie unter {path} konnte nicht gelesen oder gehalten werden; schließen Sie andere Programme oder schließen Sie den Datenträger wieder an und prüfen Sie den Plan erneut</translation>
    </message>
    <message>
        <source>the surplus file at {path} no longer matches the saved full hash; scan the files and review the plan again</source>
        <translation>die überzählige Datei unter {path} passt nicht mehr zur gespeicherten vollständigen Prüfsumme; scannen Sie die Dateien und prüfen Sie den Plan erneut</translation>
    </message>
    <message>
        <source>the surplus file at {path} could not be read or held; close other programs or reconnect the volume and review the plan again</source>
        <translation>die überzählige Datei unter {path} konnte nicht gelesen oder gehalten werden; schließen Sie andere Programme oder schließen Sie den Datenträger wieder an und prüfen Sie den Plan erneut</translation>
    </message>
    <message>
        <source>the catalogue location or hash of {path} changed; scan and review the plan again</source>
        <translation>Katalogort oder Prüfsumme von {path} haben sich geändert; scannen Sie und prüfen Sie den Plan erneut</translation>
    </message>
    <message>
        <source>the copy to keep at {path} has no name distinct from the surplus file; nothing can be cleared out</source>
        <translation>die zu behaltende Kopie unter {path} hat keinen von der überzähligen Datei verschiedenen Namen; nichts kann entfernt werden</translation>
    </message>
    <message>
        <source>CORVANE cannot write in the folder {path} ({why}); choose a folder you can write to, or allow writing there</source>
        <translation>CORVANE kann im Ordner {path} nicht schreiben ({why}); wählen Sie einen Ordner, in den Sie schreiben können, oder erlauben Sie das Schreiben dort</translation>
    </message>
</context>
</TS>
