<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>RecoveryTestDialog</name>
    <message>
        <source>Recovery test</source>
        <translation>Wiederherstellungstest</translation>
    </message>
    <message>
        <source>Prove that your files can be recovered</source>
        <translation>Beweisen Sie, dass sich Ihre Dateien wiederherstellen lassen</translation>
    </message>
    <message>
        <source>A recovery test does what a real recovery would: it copies files out of this version into a new folder, verifies their checksums and opens the FITS image data. Check integrity only reads the files on the backup drive.</source>
        <translation>Ein Wiederherstellungstest tut, was eine echte Wiederherstellung täte: Er kopiert Dateien aus dieser Version in einen neuen Ordner, prüft ihre Prüfsummen und öffnet die FITS-Bilddaten. „Integrität prüfen“ liest nur die Dateien auf dem Sicherungslaufwerk.</translation>
    </message>
    <message>
        <source>Sample across projects and frame types</source>
        <translation>Stichprobe über Projekte und Aufnahmearten</translation>
    </message>
    <message>
        <source>Full test of all saved files</source>
        <translation>Vollständiger Test aller gesicherten Dateien</translation>
    </message>
    <message>
        <source>Test scope</source>
        <translation>Testumfang</translation>
    </message>
    <message>
        <source>Sample size</source>
        <translation>Stichprobengröße</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message>
        <source>Create test folder in</source>
        <translation>Testordner anlegen in</translation>
    </message>
    <message>
        <source>Also validate the saved catalogue copy</source>
        <translation>Auch die gesicherte Katalogkopie prüfen</translation>
    </message>
    <message>
        <source>A new test subfolder is created. Recovered files remain there and occupy storage. The active catalogue is unchanged.</source>
        <translation>Ein neuer Testunterordner wird angelegt. Wiederhergestellte Dateien bleiben dort und belegen Speicher. Der aktive Katalog bleibt unverändert.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Show preview…</source>
        <translation>Vorschau anzeigen…</translation>
    </message>
</context>
</TS>
