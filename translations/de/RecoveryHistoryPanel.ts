<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>RecoveryHistoryPanel</name>
    <message>
        <source>Recoveries and tests</source>
        <translation>Wiederherstellungen und Tests</translation>
    </message>
    <message>
        <source>Recoveries</source>
        <translation>Wiederherstellungen</translation>
    </message>
    <message>
        <source>Recovery tests</source>
        <translation>Wiederherstellungstests</translation>
    </message>
    <message>
        <source>Reports are stored locally and remain available when backup drives are disconnected.</source>
        <translation>Berichte werden lokal gespeichert und bleiben verfügbar, wenn die Sicherungslaufwerke getrennt sind.</translation>
    </message>
    <message>
        <source>Recovered files and test results will appear here.</source>
        <translation>Wiederhergestellte Dateien und Testergebnisse erscheinen hier.</translation>
    </message>
    <message>
        <source>Page {page} of {total}</source>
        <translation>Seite {page} von {total}</translation>
    </message>
    <message>
        <source>Newer sessions</source>
        <translation>Neuere Sitzungen</translation>
    </message>
    <message>
        <source>Older sessions</source>
        <translation>Ältere Sitzungen</translation>
    </message>
    <message>
        <source>Recovery test</source>
        <translation>Wiederherstellungstest</translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation>Wiederherstellung</translation>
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
        <source>Interrupted</source>
        <translation>Unterbrochen</translation>
    </message>
    <message>
        <source>Automatic rotating sample · Test {number}</source>
        <translation>Automatische wechselnde Stichprobe · Test {number}</translation>
    </message>
    <message>
        <source>Sample</source>
        <translation>Stichprobe</translation>
    </message>
    <message>
        <source>Full test</source>
        <translation>Vollständiger Test</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Auswahl</translation>
    </message>
    <message>
        <source>FITS files read: {files} · Catalogue: {state}</source>
        <translation>Gelesene FITS-Dateien: {files} · Katalog: {state}</translation>
    </message>
    <message>
        <source>Passed</source>
        <translation>Bestanden</translation>
    </message>
    <message>
        <source>Not selected</source>
        <translation>Nicht ausgewählt</translation>
    </message>
    <message>
        <source>Not completed</source>
        <translation>Nicht abgeschlossen</translation>
    </message>
    <message>
        <source>Report…</source>
        <translation>Bericht…</translation>
    </message>
    <message>
        <source>Shows the files, timings and any error of this operation from local records. No drive is accessed.</source>
        <translation>Zeigt die Dateien, Zeiten und etwaige Fehler dieses Vorgangs aus lokalen Aufzeichnungen. Es wird auf kein Laufwerk zugegriffen.</translation>
    </message>
    <message>
        <source>Open recovery folder…</source>
        <translation>Wiederherstellungsordner öffnen…</translation>
    </message>
    <message>
        <source>Opens the folder that holds the recovered or tested files. Changes nothing.</source>
        <translation>Öffnet den Ordner mit den wiederhergestellten oder getesteten Dateien. Ändert nichts.</translation>
    </message>
    <message numerus="yes">
        <source>{scope} · {selected} of %n files · {done} recovered</source>
        <translation>
            <numerusform>{scope} · {selected} von %n Datei · {done} wiederhergestellt</numerusform>
            <numerusform>{scope} · {selected} von %n Dateien · {done} wiederhergestellt</numerusform>
        </translation>
    </message>
</context>
</TS>
