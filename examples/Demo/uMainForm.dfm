object frmMain: TfrmMain
  Left = 192
  Top = 114
  BorderStyle = bsDialog
  Caption = 'Order summary'
  ClientHeight = 320
  ClientWidth = 480
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object memSummary: TMemo
    Left = 8
    Top = 8
    Width = 464
    Height = 265
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Courier New'
    Font.Style = []
    ParentFont = False
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 0
  end
  object btnClose: TButton
    Left = 397
    Top = 285
    Width = 75
    Height = 25
    Caption = '&Close'
    Default = True
    TabOrder = 1
    OnClick = btnCloseClick
  end
end
