<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>MainWindow</name>
    <message>
        <source>Astrophotography archive</source>
        <translation>Astrofotografie-Archiv</translation>
    </message>
    <message>
        <source>Main toolbar</source>
        <translation>Hauptwerkzeugleiste</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Backup manager</source>
        <translation>&amp;Sicherungsverwaltung</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Expanded navigation</source>
        <translation>Erweiterte Navigation</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>Re-read the visible workspace</source>
        <translation>Den sichtbaren Arbeitsbereich neu einlesen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Getting started…</source>
        <translation>&amp;Erste Schritte…</translation>
    </message>
    <message>
        <source>Walk through the first steps in a new archive</source>
        <translation>Die ersten Schritte in einem neuen Archiv durchgehen</translation>
    </message>
    <message>
        <source>&amp;About CORVANE</source>
        <translation>&amp;Über CORVANE</translation>
    </message>
    <message>
        <source>Search archive</source>
        <translation>Archiv durchsuchen</translation>
    </message>
    <message>
        <source>System language</source>
        <translation>Systemsprache</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Dark design</source>
        <translation>Dunkles Design</translation>
    </message>
    <message>
        <source>Light design</source>
        <translation>Helles Design</translation>
    </message>
    <message>
        <source>Language changed</source>
        <translation>Sprache geändert</translation>
    </message>
    <message>
        <source>Restart CORVANE to apply the new interface language.</source>
        <translation>Starten Sie CORVANE neu, um die neue Sprache der Oberfläche zu übernehmen.</translation>
    </message>
    <message>
        <source>Navigation</source>
        <translation>Navigation</translation>
    </message>
    <message>
        <source>Collapse navigation</source>
        <translation>Navigation einklappen</translation>
    </message>
    <message>
        <source>Expand navigation</source>
        <translation>Navigation ausklappen</translation>
    </message>
    <message>
        <source>Search archive…  Ctrl+K</source>
        <translation>Archiv durchsuchen…  Strg+K</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Telescope</source>
        <translation>Teleskop</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>Sessions</source>
        <translation>Sitzungen</translation>
    </message>
    <message>
        <source>File browser</source>
        <translation>Dateibrowser</translation>
    </message>
    <message>
        <source>Storage and copies</source>
        <translation>Speicher und Kopien</translation>
    </message>
    <message>
        <source>Backup manager</source>
        <translation>Sicherungsverwaltung</translation>
    </message>
    <message>
        <source>Equipment</source>
        <translation>Ausrüstung</translation>
    </message>
    <message>
        <source>Sites</source>
        <translation>Standorte</translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
    </message>
    <message>
        <source>Assistant</source>
        <translation>Assistent</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantäne</translation>
    </message>
    <message>
        <source>Data hygiene</source>
        <translation>Datenhygiene</translation>
    </message>
    <message>
        <source>TALIX Planner</source>
        <translation>TALIX-Planer</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Getting started</source>
        <translation>Erste Schritte</translation>
    </message>
    <message>
        <source>A short walk through the first steps: read in a folder, describe setup and site, assign the sessions.</source>
        <translation>Ein kurzer Rundgang durch die ersten Schritte: einen Ordner einlesen, Ausrüstung und Standort beschreiben, die Sitzungen zuordnen.</translation>
    </message>
    <message>
        <source>TALIX explained</source>
        <translation>TALIX erklärt</translation>
    </message>
    <message>
        <source>What the TALIX assessment measures, where its verdicts show up, and what switching it off does.</source>
        <translation>Was die TALIX-Bewertung misst, wo ihre Urteile erscheinen und was das Ausschalten bewirkt.</translation>
    </message>
    <message>
        <source>My projects</source>
        <translation>Meine Projekte</translation>
    </message>
    <message>
        <source>Data management</source>
        <translation>Datenverwaltung</translation>
    </message>
    <message>
        <source>Calibration frames</source>
        <translation>Kalibrierbilder</translation>
    </message>
    <message>
        <source>Capture planning</source>
        <translation>Aufnahmeplanung</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Anwendung</translation>
    </message>
    <message>
        <source>No archive scanned</source>
        <translation>Kein Archiv eingelesen</translation>
    </message>
    <message>
        <source>{frames}, {lights}, {integration} integration</source>
        <translation>{frames}, {lights}, {integration} Belichtung</translation>
    </message>
    <message>
        <source>{step} — {seconds} s on this one</source>
        <translation>{step} — seit {seconds} s bei diesem Schritt</translation>
    </message>
    <message>
        <source>Loading archive overview…</source>
        <translation>Archivübersicht wird geladen…</translation>
    </message>
    <message>
        <source>Task management</source>
        <translation>Aufgabenverwaltung</translation>
    </message>
</context>
</TS>
