<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ScanOptionsDialog</name>
    <message>
        <source>Scan options</source>
        <translation>Scan-Optionen</translation>
    </message>
    <message>
        <source>Compute checksums (SHA-256)</source>
        <translation>Prüfsummen berechnen (SHA-256)</translation>
    </message>
    <message>
        <source>Checksums are what lets CORVANE evidence a copy on the &quot;Storage and copies&quot; page - without one, two files can never be recognised as the same raw frame.</source>
        <translation>Mit Prüfsummen kann CORVANE auf der Seite „Speicher und Kopien“ eine Kopie belegen – ohne sie lassen sich zwei Dateien nie als dasselbe Rohbild erkennen.</translation>
    </message>
    <message>
        <source>Every new or changed file is read completely, not just its header. From a network drive or over Wi-Fi that takes as long as copying the file, so a large import can run for hours. If you only want to get the frames in, leave this off: &quot;Compute missing checksums…&quot; on &quot;Storage and copies&quot; adds them later, in the background, and a stopped run keeps what it has finished.</source>
        <translation>Jede neue oder geänderte Datei wird vollständig gelesen, nicht nur ihr Kopf. Von einem Netzlaufwerk oder über WLAN dauert das so lange wie das Kopieren der Datei, ein großer Import kann also Stunden laufen. Wenn Sie die Aufnahmen nur aufnehmen wollen, lassen Sie dies aus: „Fehlende Prüfsummen berechnen…“ unter „Speicher und Kopien“ ergänzt sie später im Hintergrund, und ein angehaltener Lauf behält, was er fertiggestellt hat.</translation>
    </message>
    <message>
        <source>Skip XISF files (do not open them)</source>
        <translation>XISF-Dateien überspringen (nicht öffnen)</translation>
    </message>
    <message>
        <source>CORVANE needs to know what was made from your frames so it can free up space on the archive drive later - and that includes opening XISF files, which on a machine with an on-access virus scanner takes seconds per file. Skipped files are still recorded with name and size, but not opened. A later scan without this option reads them in.</source>
        <translation>CORVANE muss wissen, was aus Ihren Aufnahmen entstanden ist, um später Platz auf dem Archivlaufwerk freigeben zu können – dazu gehört das Öffnen von XISF-Dateien, was auf einem Rechner mit Virenscanner beim Zugriff Sekunden pro Datei dauert. Übersprungene Dateien werden trotzdem mit Name und Größe erfasst, aber nicht geöffnet. Ein späterer Scan ohne diese Option liest sie ein.</translation>
    </message>
</context>
</TS>
