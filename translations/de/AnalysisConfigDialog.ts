<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>AnalysisConfigDialog</name>
    <message>
        <source>Configure night analysis</source>
        <translation>Nachtanalyse einrichten</translation>
    </message>
    <message>
        <source>TALIX ANALYSIS PROFILE</source>
        <translation>TALIX-ANALYSEPROFIL</translation>
    </message>
    <message>
        <source>Unassigned target</source>
        <translation>Nicht zugeordnetes Ziel</translation>
    </message>
    <message>
        <source>Unknown night</source>
        <translation>Unbekannte Nacht</translation>
    </message>
    <message>
        <source>{target}{separator}{night}</source>
        <translation>{target}{separator}{night}</translation>
    </message>
    <message>
        <source>Choose which signals decide this night. TALIX's calculated windows remain the reference; restrictions and manual windows are stored as an explicit overlay.</source>
        <translation>Wählen Sie, welche Signale über diese Nacht entscheiden. Die berechneten TALIX-Fenster bleiben die Referenz; Einschränkungen und manuelle Fenster werden als ausdrückliche Überlagerung gespeichert.</translation>
    </message>
    <message>
        <source>Analyse</source>
        <translation>Analysieren</translation>
    </message>
    <message>
        <source>Only this night</source>
        <translation>Nur diese Nacht</translation>
    </message>
    <message>
        <source>Entire project ({nights})</source>
        <translation>Gesamtes Projekt ({nights})</translation>
    </message>
    <message>
        <source>The selected rules are copied to every night in the chosen scope.</source>
        <translation>Die gewählten Regeln werden auf jede Nacht im gewählten Umfang übertragen.</translation>
    </message>
    <message>
        <source>Analysis profile</source>
        <translation>Analyseprofil</translation>
    </message>
    <message>
        <source>Apply a stored configuration to this night.</source>
        <translation>Eine gespeicherte Konfiguration auf diese Nacht anwenden.</translation>
    </message>
    <message>
        <source>Analysis name</source>
        <translation>Name der Analyse</translation>
    </message>
    <message>
        <source>Overall frame verdict</source>
        <translation>Gesamturteil pro Aufnahme</translation>
    </message>
    <message>
        <source>Required window coverage</source>
        <translation>Erforderliche Fensterabdeckung</translation>
    </message>
    <message>
        <source>Signals and time windows</source>
        <translation>Signale und Zeitfenster</translation>
    </message>
    <message>
        <source>Add as many local time windows as this night needs.</source>
        <translation>Fügen Sie so viele lokale Zeitfenster hinzu, wie diese Nacht braucht.</translation>
    </message>
    <message>
        <source>Use TALIX window</source>
        <translation>TALIX-Fenster verwenden</translation>
    </message>
    <message>
        <source>Restrict TALIX window (recommended)</source>
        <translation>TALIX-Fenster einschränken (empfohlen)</translation>
    </message>
    <message>
        <source>Use manual window</source>
        <translation>Manuelles Fenster verwenden</translation>
    </message>
    <message>
        <source>Suitable when any active line is suitable</source>
        <translation>Geeignet, wenn eine aktive Linie geeignet ist</translation>
    </message>
    <message>
        <source>Suitable only when every active line is suitable</source>
        <translation>Nur geeignet, wenn jede aktive Linie geeignet ist</translation>
    </message>
    <message>
        <source>at least one filter line has to be active</source>
        <translation>Mindestens eine Filterlinie muss aktiv sein</translation>
    </message>
    <message>
        <source>{filter}{separator}model {window}</source>
        <translation>{filter}{separator}Modell {window}</translation>
    </message>
    <message>
        <source>no window</source>
        <translation>kein Fenster</translation>
    </message>
    <message>
        <source>Not classified</source>
        <translation>Nicht eingestuft</translation>
    </message>
    <message>
        <source>{suitable}/{total} inside</source>
        <translation>{suitable}/{total} innerhalb</translation>
    </message>
    <message>
        <source>{line}: {minutes} min selected</source>
        <translation>{line}: {minutes} min ausgewählt</translation>
    </message>
    <message>
        <source>Time-window preview{separator}{summary}</source>
        <translation>Zeitfenster-Vorschau{separator}{summary}</translation>
    </message>
    <message>
        <source>No active signal</source>
        <translation>Kein aktives Signal</translation>
    </message>
    <message>
        <source>Complete the active time windows to see a preview.</source>
        <translation>Vervollständigen Sie die aktiven Zeitfenster, um eine Vorschau zu sehen.</translation>
    </message>
    <message>
        <source>Enter at least one time window for {line}.</source>
        <translation>Geben Sie mindestens ein Zeitfenster für {line} ein.</translation>
    </message>
    <message>
        <source>Invalid analysis profile</source>
        <translation>Ungültiges Analyseprofil</translation>
    </message>
    <message>
        <source>No profiles yet. Create them in Settings.</source>
        <translation>Noch keine Profile. Legen Sie sie in den Einstellungen an.</translation>
    </message>
    <message>
        <source>No profile applied. This scope is configured on its own.</source>
        <translation>Kein Profil angewendet. Dieser Umfang wird eigenständig konfiguriert.</translation>
    </message>
    <message>
        <source>Matches “{name}”.</source>
        <translation>Entspricht „{name}“.</translation>
    </message>
    <message>
        <source>Modified against “{name}”. Profiles are managed in Settings.</source>
        <translation>Gegenüber „{name}“ geändert. Profile werden in den Einstellungen verwaltet.</translation>
    </message>
    <message>
        <source>No profile saved yet</source>
        <translation>Noch kein Profil gespeichert</translation>
    </message>
    <message>
        <source>No profile</source>
        <translation>Kein Profil</translation>
    </message>
    <message>
        <source>Save as new profile…</source>
        <translation>Als neues Profil speichern…</translation>
    </message>
    <message>
        <source>Keep the current settings under a name of their own.</source>
        <translation>Die aktuellen Einstellungen unter eigenem Namen behalten.</translation>
    </message>
    <message>
        <source>Update profile</source>
        <translation>Profil aktualisieren</translation>
    </message>
    <message>
        <source>Overwrite the selected profile with the current settings.</source>
        <translation>Das gewählte Profil mit den aktuellen Einstellungen überschreiben.</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Umbenennen…</translation>
    </message>
    <message>
        <source>Give the selected profile a different name.</source>
        <translation>Dem gewählten Profil einen anderen Namen geben.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Remove the selected profile. Configured nights keep theirs.</source>
        <translation>Das gewählte Profil entfernen. Konfigurierte Nächte behalten ihres.</translation>
    </message>
    <message>
        <source>Save analysis profile</source>
        <translation>Analyseprofil speichern</translation>
    </message>
    <message>
        <source>Rename analysis profile</source>
        <translation>Analyseprofil umbenennen</translation>
    </message>
    <message>
        <source>Profile name</source>
        <translation>Profilname</translation>
    </message>
    <message>
        <source>Name required</source>
        <translation>Name erforderlich</translation>
    </message>
    <message>
        <source>A profile needs a name.</source>
        <translation>Ein Profil braucht einen Namen.</translation>
    </message>
    <message>
        <source>Name already in use</source>
        <translation>Name bereits vergeben</translation>
    </message>
    <message>
        <source>Another profile is already called “{name}”.</source>
        <translation>Ein anderes Profil heißt bereits „{name}“.</translation>
    </message>
    <message>
        <source>Delete analysis profile</source>
        <translation>Analyseprofil löschen</translation>
    </message>
    <message>
        <source>Delete the profile “{name}”? Nights that were configured with it keep their settings; this night's draft stays as it is.</source>
        <translation>Das Profil „{name}“ löschen? Nächte, die damit konfiguriert wurden, behalten ihre Einstellungen; der Entwurf dieser Nacht bleibt, wie er ist.</translation>
    </message>
    <message>
        <source>Profile not found</source>
        <translation>Profil nicht gefunden</translation>
    </message>
    <message>
        <source>This profile no longer exists. The list has been refreshed.</source>
        <translation>Dieses Profil existiert nicht mehr. Die Liste wurde aktualisiert.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save and analyse</source>
        <translation>Speichern und analysieren</translation>
    </message>
</context>
</TS>
