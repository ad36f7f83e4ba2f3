unit uLegacyMain;

interface

uses
  Forms, uHelpers;

type
  TfrmLegacy = class(TForm)
  end;

var
  frmLegacy: TfrmLegacy;

implementation

{$R *.dfm}

end.
