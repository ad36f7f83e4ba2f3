program Legacy;

uses
  Forms,
  uLegacyMain in 'uLegacyMain.pas' {frmLegacy},
  (* helpers live in a folder of their own *)
  uHelpers in 'sub\uHelpers.pas';

{$R *.res}

begin
  Application.Initialize;
  Application.CreateForm(TfrmLegacy, frmLegacy);
  Application.Run;
end.
