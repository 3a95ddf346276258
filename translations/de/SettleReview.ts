<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SettleReview</name>
    <message>
        <source>Complete</source>
        <translation>Vollständig</translation>
    </message>
    <message>
        <source>Incomplete</source>
        <translation>Unvollständig</translation>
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
        <source>Still running, or ended a moment ago. Review again shortly.</source>
        <translation>Läuft noch oder ist gerade erst zu Ende gegangen. Prüfen Sie gleich noch einmal.</translation>
    </message>
    <message>
        <source>Not recorded by this CORVANE profile. Another computer may still be writing it.</source>
        <translation>Nicht von diesem CORVANE-Profil aufgezeichnet. Ein anderer Computer schreibt sie womöglich noch.</translation>
    </message>
    <message>
        <source>Some of its verified files are missing or changed.</source>
        <translation>Einige ihrer geprüften Dateien fehlen oder wurden verändert.</translation>
    </message>
    <message>
        <source>Finish interrupted versions</source>
        <translation>Unterbrochene Versionen abschließen</translation>
    </message>
    <message>
        <source>A backup that was stopped or ended unexpectedly keeps its verified files, but its inventory on the destination can still say it is running. Cleanup refuses such a destination, because a running backup may still add references. These versions ended on this computer: finishing them records their outcome and exactly the files they verified. Nothing is deleted or copied.</source>
        <translation>Eine angehaltene oder unerwartet beendete Sicherung behält ihre geprüften Dateien, doch ihr Inventar auf dem Sicherungsziel kann noch angeben, dass sie läuft. Die Bereinigung lehnt ein solches Sicherungsziel ab, weil eine laufende Sicherung noch Verweise hinzufügen könnte. Diese Versionen sind auf diesem Computer zu Ende gegangen: Beim Abschließen werden ihr Ergebnis und genau die Dateien, die sie geprüft haben, festgehalten. Nichts wird gelöscht oder kopiert.</translation>
    </message>
    <message>
        <source>No interrupted version on this destination can be finished.</source>
        <translation>Auf diesem Sicherungsziel lässt sich keine unterbrochene Version abschließen.</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>Begonnen</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Sicherung</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Interrupted versions</source>
        <translation>Unterbrochene Versionen</translation>
    </message>
    <message>
        <source> · catalogue</source>
        <translation> · Katalog</translation>
    </message>
    <message>
        <source>Left as it is</source>
        <translation>Bleibt, wie sie ist</translation>
    </message>
    <message>
        <source>Versions left as they are still block permanent cleanup on this destination.</source>
        <translation>Versionen, die bleiben, wie sie sind, verhindern weiterhin die endgültige Bereinigung dieses Sicherungsziels.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Finish versions</source>
        <translation>Versionen abschließen</translation>
    </message>
    <message>
        <source>Replaces only the inventory of each listed version with its recorded outcome and its verified files. The previous inventory is kept in the local operation log; backup objects and originals are not touched.</source>
        <translation>Ersetzt nur das Inventar jeder aufgeführten Version durch ihr festgehaltenes Ergebnis und ihre geprüften Dateien. Das bisherige Inventar bleibt im lokalen Vorgangsprotokoll erhalten; Sicherungsobjekte und Originale bleiben unberührt.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message numerus="yes">
        <source>%n versions can be finished</source>
        <translation>
            <numerusform>%n Version kann abgeschlossen werden</numerusform>
            <numerusform>%n Versionen können abgeschlossen werden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files · {size}</source>
        <translation>
            <numerusform>%n Datei · {size}</numerusform>
            <numerusform>%n Dateien · {size}</numerusform>
        </translation>
    </message>
</context>
</TS>
