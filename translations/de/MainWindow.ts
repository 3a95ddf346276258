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
        <source>&amp;Database copies…</source>
        <translation>&amp;Datenbankkopien…</translation>
    </message>
    <message>
        <source>See the copies of the database, make one, or put one back</source>
        <translation>Die Kopien der Datenbank ansehen, eine erstellen oder eine zurückholen</translation>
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
        <translation>Sicherungen</translation>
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
    <message>
        <source>&amp;Import folder…</source>
        <translation>Ordner &amp;importieren…</translation>
    </message>
    <message>
        <source>Scan a capture folder and read its FITS headers</source>
        <translation>Einen Aufnahmeordner scannen und seine FITS-Köpfe lesen</translation>
    </message>
    <message>
        <source>Stop scan</source>
        <translation>Scan anhalten</translation>
    </message>
    <message>
        <source>Stop the scan. Nothing half finished is left behind: stopped while it is still reading headers it adds nothing at all, and stopped after that it keeps every frame it has written.</source>
        <translation>Den Scan anhalten. Nichts bleibt halb fertig zurück: Angehalten, während er noch Köpfe liest, fügt er gar nichts hinzu; danach angehalten, behält er jedes Bild, das er geschrieben hat.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Stop computing checksums. Every checksum already read is kept; the rest can be computed later from the same button.</source>
        <translation>Die Prüfsummenberechnung anhalten. Jede bereits gelesene Prüfsumme bleibt erhalten; der Rest kann später über dieselbe Schaltfläche berechnet werden.</translation>
    </message>
    <message>
        <source>A scan is already running.</source>
        <translation>Es läuft bereits ein Scan.</translation>
    </message>
    <message>
        <source>Select capture folder</source>
        <translation>Aufnahmeordner wählen</translation>
    </message>
    <message>
        <source>Scan the whole drive?</source>
        <translation>Das ganze Laufwerk scannen?</translation>
    </message>
    <message>
        <source>{path} is the root of a drive, so the scan covers everything on it. Every file that is not a FITS frame is recorded as processing output and opened once, which on a full drive can mean tens of thousands of files and a scan that runs for a long time.</source>
        <translation>{path} ist das Stammverzeichnis eines Laufwerks, der Scan erfasst also alles darauf. Jede Datei, die kein FITS-Bild ist, wird als Verarbeitungsergebnis erfasst und einmal geöffnet – auf einem vollen Laufwerk können das Zehntausende Dateien und ein sehr langer Scan sein.</translation>
    </message>
    <message>
        <source>Choose the folder that holds the captures instead if that is what you meant. Scanning the drive changes nothing on it either way.</source>
        <translation>Wählen Sie stattdessen den Ordner mit den Aufnahmen, wenn Sie das gemeint haben. Der Scan ändert so oder so nichts auf dem Laufwerk.</translation>
    </message>
    <message>
        <source>Reading headers and checksums…</source>
        <translation>Köpfe und Prüfsummen werden gelesen…</translation>
    </message>
    <message>
        <source>Reading headers…</source>
        <translation>Köpfe werden gelesen…</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>Wird angehalten…</translation>
    </message>
    <message>
        <source>Stopping the scan: it finishes the batch it is writing first…</source>
        <translation>Der Scan wird angehalten: Er schreibt zuerst den laufenden Stapel zu Ende…</translation>
    </message>
    <message>
        <source>Stopping the checksum run: it finishes the file it is reading first…</source>
        <translation>Die Prüfsummenberechnung wird angehalten: Sie liest zuerst die laufende Datei zu Ende…</translation>
    </message>
    <message>
        <source>Scan stopped; nothing was added</source>
        <translation>Scan angehalten; nichts wurde hinzugefügt</translation>
    </message>
    <message>
        <source>The scan folder could not be reached — the catalogue was left unchanged; see Data hygiene</source>
        <translation>Der Scanordner war nicht erreichbar – der Katalog blieb unverändert; siehe Datenhygiene</translation>
    </message>
    <message>
        <source>{added} added, {updated} updated, {unchanged} unchanged</source>
        <translation>{added} hinzugefügt, {updated} aktualisiert, {unchanged} unverändert</translation>
    </message>
    <message>
        <source>, {count} unreadable</source>
        <translation>, {count} nicht lesbar</translation>
    </message>
    <message>
        <source>, {count} no longer found</source>
        <translation>, {count} nicht mehr gefunden</translation>
    </message>
    <message>
        <source> — stopped; the next scan reads the rest</source>
        <translation> – angehalten; der nächste Scan liest den Rest</translation>
    </message>
    <message>
        <source>Scan failed</source>
        <translation>Scan fehlgeschlagen</translation>
    </message>
    <message>
        <source>Checksums are already being computed.</source>
        <translation>Prüfsummen werden bereits berechnet.</translation>
    </message>
    <message>
        <source>Compute missing checksums?</source>
        <translation>Fehlende Prüfsummen berechnen?</translation>
    </message>
    <message>
        <source>CORVANE reads every catalogued raw file that has no known checksum yet, once and in full, so matching copies can be identified in </source>
        <translation>CORVANE liest jede katalogisierte Rohdatei, deren Prüfsumme noch unbekannt ist, einmal vollständig, damit übereinstimmende Kopien erkannt werden können in </translation>
    </message>
    <message>
        <source>. On a large archive this can take a long time. It runs in the background and can be stopped at any point; every checksum already read is kept.</source>
        <translation>. Bei einem großen Archiv kann das lange dauern. Es läuft im Hintergrund und kann jederzeit angehalten werden; jede bereits gelesene Prüfsumme bleibt erhalten.</translation>
    </message>
    <message>
        <source>Computing checksums…</source>
        <translation>Prüfsummen werden berechnet…</translation>
    </message>
    <message>
        <source>, {count} not reachable</source>
        <translation>, {count} nicht erreichbar</translation>
    </message>
    <message>
        <source> — stopped; the rest can be computed later</source>
        <translation> – angehalten; der Rest kann später berechnet werden</translation>
    </message>
    <message>
        <source>Computing checksums failed</source>
        <translation>Prüfsummenberechnung fehlgeschlagen</translation>
    </message>
    <message numerus="yes">
        <source> — %n folder(s) could not be read; the files below them were not checked</source>
        <translation>
            <numerusform> – %n Ordner konnte nicht gelesen werden; die Dateien darin wurden nicht geprüft</numerusform>
            <numerusform> – %n Ordner konnten nicht gelesen werden; die Dateien darin wurden nicht geprüft</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> — %n findings under Data hygiene</source>
        <translation>
            <numerusform> – %n Befund unter Datenhygiene</numerusform>
            <numerusform> – %n Befunde unter Datenhygiene</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{hashed} of %n checksums computed</source>
        <translation>
            <numerusform>{hashed} von %n Prüfsumme berechnet</numerusform>
            <numerusform>{hashed} von %n Prüfsummen berechnet</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n changed since they were scanned</source>
        <translation>
            <numerusform>, %n seit dem Scan geändert</numerusform>
            <numerusform>, %n seit dem Scan geändert</numerusform>
        </translation>
    </message>
    <message>
        <source>Checking file operations that did not finish…</source>
        <translation>Nicht abgeschlossene Dateivorgänge werden geprüft…</translation>
    </message>
    <message>
        <source>File operations that did not finish</source>
        <translation>Nicht abgeschlossene Dateivorgänge</translation>
    </message>
    <message>
        <source>Look at these files, then use 'Check unfinished runs' in the Assistant.</source>
        <translation>Sehen Sie sich diese Dateien an und verwenden Sie dann „Unfertige Läufe prüfen“ im Assistenten.</translation>
    </message>
    <message>
        <source>The file runs an earlier session left open could not be checked: {reason}</source>
        <translation>Die Dateiläufe, die eine frühere Sitzung offen ließ, konnten nicht geprüft werden: {reason}</translation>
    </message>
    <message numerus="yes">
        <source>%n file operations still need your attention; see the runs in the Assistant.</source>
        <translation>
            <numerusform>%n Dateivorgang braucht noch Ihre Aufmerksamkeit; siehe die Läufe im Assistenten.</numerusform>
            <numerusform>%n Dateivorgänge brauchen noch Ihre Aufmerksamkeit; siehe die Läufe im Assistenten.</numerusform>
        </translation>
    </message>
    <message>
        <source>A scheduled backup operation is running.</source>
        <translation>Ein geplanter Sicherungsvorgang läuft.</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>the folder does not exist</source>
        <translation>der Ordner existiert nicht</translation>
    </message>
    <message>
        <source>it is not a folder</source>
        <translation>es ist kein Ordner</translation>
    </message>
    <message>
        <source>The scan folder could not be opened — nothing was added to the catalogue</source>
        <translation>Der Scanordner ließ sich nicht öffnen – dem Katalog wurde nichts hinzugefügt</translation>
    </message>
    <message>
        <source>The scan folder could not be opened: {cause} — nothing was added to the catalogue</source>
        <translation>Der Scanordner ließ sich nicht öffnen: {cause} – dem Katalog wurde nichts hinzugefügt</translation>
    </message>
    <message>
        <source>The scan folder could not be reached: {cause} — the catalogue was left unchanged; see Data hygiene</source>
        <translation>Der Scanordner war nicht erreichbar: {cause} – der Katalog blieb unverändert; siehe Datenhygiene</translation>
    </message>
</context>
</TS>
